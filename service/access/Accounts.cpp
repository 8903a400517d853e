/*
 * Keeps the list of accounts and checks passwords against PBKDF2-SHA256 hashes of 32 bytes, each
 * with a random salt of 16 bytes. Load reads the users list through ReadJsonList and refuses the
 * whole file when any entry is damaged; Save writes it back in one step, readable by its owner
 * only. Refresh loads again when the file's time or size moved and names the accounts whose stamp
 * changed. Set, SetPassword and Remove change only the list in memory; nothing reaches the file
 * until Save.
 */
#include "Accounts.h"

#include "FileOwner.h"
#include "JsonListFile.h"
#include "SameBytes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cstdio>
#include <sys/stat.h>

namespace {

// The fewest rounds Load accepts, and the count every new or changed password is derived with.
constexpr int Rounds = 100000;
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;

QByteArray Derive(const QString &password, const QByteArray &salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, rounds, HashBytes);
}

// Fills whole 32-bit words, so count must be a multiple of 4: the 16 salt bytes take four words.
QByteArray RandomBytes(int count)
{
    QByteArray bytes(count, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

} // namespace

std::optional<Role> RoleNamed(const QString &name)
{
    if (name == QLatin1String("admin"))
        return Role::Admin;
    if (name == QLatin1String("staff"))
        return Role::Staff;
    if (name == QLatin1String("viewer"))
        return Role::Viewer;
    return std::nullopt;
}

QString RoleName(Role role)
{
    return role == Role::Admin ? QStringLiteral("admin") : role == Role::Staff ? QStringLiteral("staff")
                                                                                : QStringLiteral("viewer");
}

QByteArray Account::Stamp() const
{
    // Salt and hash both change with every new password, so the stamp moves even when the same
    // password is set again; the name is not part of it.
    return QCryptographicHash::hash(RoleName(role).toUtf8() + '\n' + units.join(QLatin1Char('\n')).toUtf8() + '\n' + salt + hash,
                                    QCryptographicHash::Sha256);
}

QString AccountNameFault(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return QStringLiteral("a name has 1 to 64 characters");
    for (const QChar c : name)
        if (!c.isPrint() || c == QLatin1Char(':'))
            return QStringLiteral("a name holds printable characters only, and no colon");
    return {};
}

bool PasswordMatches(const std::optional<Account> &account, const QString &password)
{
    // An unknown account still pays one full derivation, with a salt made once per process, so the
    // time taken does not tell whether the name exists; only a known account whose derived bytes
    // match returns true.
    static const QByteArray decoySalt = RandomBytes(SaltBytes);
    const QByteArray derived = Derive(password, account ? account->salt : decoySalt, account ? account->rounds : Rounds);
    return account && SameBytes(derived, account->hash);
}

QStringList Accounts::Refresh(const QString &path)
{
    const QFileInfo info(path);
    // A change is noticed by modification time and size alone.
    if (info.lastModified() == loadedModified && info.size() == loadedSize)
        return {};
    Accounts fresh;
    QString error;
    if (!fresh.Load(path, &error)) {
        std::fprintf(stderr, "quorind: %s; the accounts stay as they were\n", qPrintable(error));
        // The broken file's time and size are kept, so it is not parsed and reported again on
        // every call; it is tried again once it changes.
        loadedModified = info.lastModified();
        loadedSize = info.size();
        return {};
    }
    // Only the accounts held before are compared: one removed or with another stamp is named, one
    // just added is not.
    QStringList changed;
    for (const Account &a : std::as_const(accounts)) {
        const Account *now = fresh.Find(a.name);
        if (!now || now->Stamp() != a.Stamp())
            changed << a.name;
    }
    *this = fresh;
    return changed;
}

bool Accounts::Load(const QString &path, QString *error)
{
    accounts.clear();
    const QFileInfo info(path);
    // Time and size are taken before reading, so that Refresh compares against the file as it was
    // found here.
    loadedModified = info.lastModified();
    loadedSize = info.size();
    const std::optional<QJsonArray> entries = ReadJsonList(path, QStringLiteral("users"), QStringLiteral("an accounts file"), error);
    if (!entries)
        return false;
    // Any refusal empties the list, so a half-read file never stands as the accounts.
    const auto fail = [&](const QString &reason) {
        *error = QStringLiteral("%1: %2").arg(path, reason);
        accounts.clear();
        return false;
    };
    for (const QJsonValue &value : *entries) {
        const QJsonObject o = value.toObject();
        const std::optional<Role> role = RoleNamed(o[QStringLiteral("role")].toString());
        // A missing or unknown role becomes Viewer only to build the entry; the check below
        // refuses it anyway.
        Account a{o[QStringLiteral("name")].toString(), role.value_or(Role::Viewer), {},
                  QByteArray::fromHex(o[QStringLiteral("salt")].toString().toLatin1()),
                  QByteArray::fromHex(o[QStringLiteral("hash")].toString().toLatin1()),
                  o[QStringLiteral("rounds")].toInt()};
        for (const QJsonValue &unit : o[QStringLiteral("units")].toArray())
            a.units << unit.toString();
        // Refused: an entry that is not an object, a bad name, rounds below Rounds, a hash that is
        // not 32 bytes, no salt, or an empty unit name.
        if (!value.isObject() || !AccountNameFault(a.name).isEmpty() || !role || a.rounds < Rounds
            || a.hash.size() != HashBytes || a.salt.isEmpty() || a.units.contains(QString()))
            return fail(QStringLiteral("the account \"%1\" is damaged").arg(a.name));
        // Two entries of one name would leave Find returning only the first, so the file is
        // refused.
        if (Find(a.name))
            return fail(QStringLiteral("the account \"%1\" stands twice").arg(a.name));
        accounts.append(a);
    }
    return true;
}

bool Accounts::Save(const QString &path, QString *error) const
{
    QJsonArray users;
    for (const Account &a : accounts)
        users.append(QJsonObject{{QStringLiteral("name"), a.name},
                                 {QStringLiteral("role"), RoleName(a.role)},
                                 {QStringLiteral("units"), QJsonArray::fromStringList(a.units)},
                                 {QStringLiteral("salt"), QString::fromLatin1(a.salt.toHex())},
                                 {QStringLiteral("hash"), QString::fromLatin1(a.hash.toHex())},
                                 {QStringLiteral("rounds"), a.rounds}});
    QSaveFile file(path);
    QString ownerError;
    // The mode is set before any byte is written, and commit replaces the file in one step; when
    // any step fails, the old file stays as it was.
    const bool saved = file.open(QIODevice::WriteOnly) && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0
        && KeepOwner(file.handle(), path, &ownerError)
        && file.write(QJsonDocument(QJsonObject{{QStringLiteral("users"), users}}).toJson()) >= 0 && file.commit();
    if (!saved)
        *error = ownerError.isEmpty() ? QStringLiteral("%1: %2").arg(path, file.errorString()) : ownerError;
    return saved;
}

const Account *Accounts::Find(const QString &name) const
{
    for (const Account &a : accounts)
        if (a.name == name)
            return &a;
    return nullptr;
}

void Accounts::Set(const QString &name, Role role, const QStringList &units, const QString &password)
{
    // Replacing an account moves it to the end of the list, with a fresh salt.
    Remove(name);
    const QByteArray salt = RandomBytes(SaltBytes);
    accounts.append({name, role, units, salt, Derive(password, salt, Rounds), Rounds});
}

bool Accounts::SetPassword(const QString &name, const QString &password)
{
    for (Account &a : accounts)
        if (a.name == name) {
            // A fresh salt and the current round count replace the old ones, so an account loaded
            // with more rounds drops back to Rounds.
            a.salt = RandomBytes(SaltBytes);
            a.rounds = Rounds;
            a.hash = Derive(password, a.salt, a.rounds);
            return true;
        }
    return false;
}

bool Accounts::Remove(const QString &name)
{
    return accounts.removeIf([&](const Account &a) { return a.name == name; }) > 0;
}
