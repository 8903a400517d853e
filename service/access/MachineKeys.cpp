/*
 * Keeps the machine keys: it mints a random bearer key, stores only its SHA-256 with a name, role,
 * units and times in a JSON file, and matches a presented key against those digests. Load rebuilds
 * the whole list from the file and records the file's time and size, which Refresh compares so
 * that an unchanged file is not read twice. Add and Remove change memory alone, so a Save must
 * follow for a change to last. Match hashes what was presented and compares it with every stored
 * digest before it looks at expiry.
 */
#include "MachineKeys.h"

#include "FileOwner.h"
#include "JsonListFile.h"
#include "SameBytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cstdio>
#include <sys/stat.h>

namespace {

// Tokens are told apart from session tokens by this start alone, in LooksLikeKey.
const QLatin1String Prefix("qk_");
constexpr int KeyBytes = 32;

// The key is hashed as UTF-8 text, prefix included, so Add and Match must hash the same whole
// string.
QByteArray Digest(const QString &key)
{
    return QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
}

QString NewKey()
{
    QByteArray bytes(KeyBytes, '\0');
    // Fills 32 / 4 = 8 words of 32 bits, which is exactly the 32 bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), KeyBytes / 4);
    // 32 bytes give 43 URL-safe base64 characters without padding, so a key is 46 characters with
    // its prefix.
    return Prefix + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// An invalid time becomes JSON null, which Load reads back as "never" for expires but as damage
// for created.
QJsonValue TimeJson(const QDateTime &time)
{
    // With its offset: the file reads the same whatever zone reads it.
    return time.isValid() ? QJsonValue(time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate)) : QJsonValue();
}

} // namespace

QString KeysFileBeside(const QString &accountsPath)
{
    // The keys file always lies in the same directory as the accounts file.
    return QFileInfo(accountsPath).dir().filePath(QStringLiteral("keys.json"));
}

bool LooksLikeKey(const QString &token)
{
    return token.startsWith(Prefix);
}

void MachineKeys::Refresh(const QString &path)
{
    const QFileInfo info(path);
    // Compares with what the last Load recorded; a file that failed to load and is left untouched
    // is therefore not read again or reported again.
    if (info.lastModified() == loadedModified && info.size() == loadedSize)
        return;
    QString error;
    // Load has emptied the list on failure, so every key is refused until the file changes and
    // loads cleanly.
    if (!Load(path, &error))
        std::fprintf(stderr, "quorind: %s; no key is taken until it is mended\n", qPrintable(error));
}

bool MachineKeys::Load(const QString &path, QString *error)
{
    // Emptied first, so any failure below leaves no key in memory rather than a mix of old and
    // new.
    keys.clear();
    const QFileInfo info(path);
    // Recorded before reading, so that Refresh treats even a broken file as loaded until it
    // changes.
    loadedModified = info.lastModified();
    loadedSize = info.size();
    const std::optional<QJsonArray> entries = ReadJsonList(path, QStringLiteral("keys"), QStringLiteral("a keys file"), error);
    if (!entries)
        return false;
    const auto fail = [&](const QString &reason) {
        *error = QStringLiteral("%1: %2").arg(path, reason);
        // Clears the keys already appended, so a fault in the last entry still leaves none.
        keys.clear();
        return false;
    };
    for (const QJsonValue &value : *entries) {
        const QJsonObject o = value.toObject();
        const std::optional<Role> role = RoleNamed(o[QStringLiteral("role")].toString());
        // The Viewer fallback only fills the struct; a missing or unknown role is refused by the
        // check below.
        MachineKey k{{o[QStringLiteral("name")].toString(), role.value_or(Role::Viewer), {}, {}, {}, 0},
                     QByteArray::fromHex(o[QStringLiteral("hash")].toString().toLatin1()),
                     QDateTime::fromString(o[QStringLiteral("created")].toString(), Qt::ISODate),
                     QDateTime::fromString(o[QStringLiteral("expires")].toString(), Qt::ISODate)};
        for (const QJsonValue &unit : o[QStringLiteral("units")].toArray())
            k.account.units << unit.toString();
        // Expires may be null (never) but not a string that does not parse; an absent field reads
        // as null too.
        const bool expiresRead = o[QStringLiteral("expires")].isNull() || k.expires.isValid();
        // A hash must be 32 bytes, the size of a SHA-256 digest, so 64 hex characters; an empty
        // unit name is refused as damage.
        if (!AccountNameFault(k.account.name).isEmpty() || !role || k.hash.size() != 32 || !k.created.isValid()
            || !expiresRead || k.account.units.contains(QString()))
            return fail(QStringLiteral("the key \"%1\" is damaged").arg(k.account.name));
        // Searches only the keys appended so far, so the second entry of a repeated name is the
        // one reported.
        if (Find(k.account.name))
            return fail(QStringLiteral("the key \"%1\" stands twice").arg(k.account.name));
        keys.append(k);
    }
    return true;
}

bool MachineKeys::Save(const QString &path, QString *error) const
{
    QJsonArray list;
    for (const MachineKey &k : keys)
        list.append(QJsonObject{{QStringLiteral("name"), k.account.name},
                                {QStringLiteral("role"), RoleName(k.account.role)},
                                {QStringLiteral("units"), QJsonArray::fromStringList(k.account.units)},
                                {QStringLiteral("hash"), QString::fromLatin1(k.hash.toHex())},
                                {QStringLiteral("created"), TimeJson(k.created)},
                                {QStringLiteral("expires"), TimeJson(k.expires)}});
    QSaveFile file(path);
    QString ownerError;
    // Permissions go to owner read and write before any byte is written; QSaveFile replaces the
    // file only at commit, and discards the temporary file if any step fails.
    const bool saved = file.open(QIODevice::WriteOnly) && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0
        && KeepOwner(file.handle(), path, &ownerError, QStringLiteral("key"))
        && file.write(QJsonDocument(QJsonObject{{QStringLiteral("keys"), list}}).toJson()) >= 0 && file.commit();
    if (!saved)
        *error = ownerError.isEmpty() ? QStringLiteral("%1: %2").arg(path, file.errorString()) : ownerError;
    return saved;
}

const MachineKey *MachineKeys::Find(const QString &name) const
{
    for (const MachineKey &k : keys)
        if (k.account.name == name)
            return &k;
    return nullptr;
}

QString MachineKeys::Add(const QString &name, Role role, const QStringList &units, const QDateTime &expires)
{
    const QString key = NewKey();
    // Only the digest is kept; the returned key cannot be recovered later, and created is the
    // local time, written with its offset by TimeJson.
    keys.append({{name, role, units, {}, {}, 0}, Digest(key), QDateTime::currentDateTime(), expires});
    return key;
}

bool MachineKeys::Remove(const QString &name)
{
    // True when at least one entry of that name went.
    return keys.removeIf([&](const MachineKey &k) { return k.account.name == name; }) > 0;
}

const MachineKey *MachineKeys::Match(const QString &presented, const QDateTime &now) const
{
    const QByteArray digest = Digest(presented);
    const MachineKey *found = nullptr;
    // No early return: every stored digest is compared whatever matched, so the time taken does
    // not depend on which key matched; if several match, the last one is kept.
    for (const MachineKey &k : keys)
        if (SameBytes(digest, k.hash))
            found = &k;
    // Expiry is checked after the scan, so an expired key gives the same nullptr as an unknown
    // one.
    return found && !found->ExpiredAt(now) ? found : nullptr;
}
