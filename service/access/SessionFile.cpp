/*
 * Reads and writes the sessions state file. Reading refuses anything that is not a regular file
 * owned by this process's effective user with no group or other write bit, anything over 8 MiB,
 * anything without the format mark and version, more than MostSessions entries, and any damaged or
 * repeated entry. Writing builds the same JSON, limits permissions to the owner and replaces the
 * file in one commit.
 */
#include "SessionFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The root key that marks the file as ours; its value must equal Version.
const QString Mark = QStringLiteral("quorind-sessions");
constexpr int Version = 1;
// Far above what MostSessions sessions take, far below what would hurt to read.
constexpr qint64 MostBytes = 8 * 1024 * 1024;
// The size of a SHA-256 digest, which every stored session key must have.
constexpr int KeyBytes = 32;

} // namespace

std::optional<SessionTable> ReadSessionFile(const QString &path, QString *error)
{
    // Sets the error with the path in front and gives nullopt, so each refusal below is one line.
    const auto refuse = [&](const QString &why) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return std::optional<SessionTable>();
    };
    const QFileInfo info(path);
    // A dangling symbolic link does not exist but is still a link, so it is refused below instead
    // of being read as an empty file.
    if (!info.exists() && !info.isSymLink())
        return SessionTable();
    // Whoever else could write it could log themselves in.
    if (info.isSymLink() || !info.isFile())
        return refuse(QStringLiteral("not a regular file"));
    // Both the owner and the write bits are checked: a file owned by us but writable by the group
    // is refused as well.
    if (info.ownerId() != ::geteuid() || (info.permissions() & (QFile::WriteGroup | QFile::WriteOther)))
        return refuse(QStringLiteral("not owned and written by this service alone"));
    if (info.size() > MostBytes)
        return refuse(QStringLiteral("over %1 bytes").arg(MostBytes));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    QJsonParseError parse;
    // Reads at most MostBytes even if the file grew after the size check; a truncated read then
    // fails as a parse error.
    const QJsonObject root = QJsonDocument::fromJson(file.read(MostBytes), &parse).object();
    if (parse.error != QJsonParseError::NoError || root[Mark].toInt() != Version || !root[QStringLiteral("sessions")].isArray())
        return refuse(QStringLiteral("not a sessions file of this service"));
    const QJsonArray list = root[QStringLiteral("sessions")].toArray();
    // The same ceiling Sessions::Open keeps, so a loaded table never starts above it.
    if (list.size() > Sessions::MostSessions)
        return refuse(QStringLiteral("more than %1 sessions").arg(Sessions::MostSessions));
    SessionTable sessions;
    for (const QJsonValue &value : list) {
        const QJsonObject o = value.toObject();
        const QByteArray key = QByteArray::fromHex(o[QStringLiteral("token-sha256")].toString().toLatin1());
        const Sessions::Session session{o[QStringLiteral("user")].toString(),
                                        QByteArray::fromHex(o[QStringLiteral("stamp")].toString().toLatin1()),
                                        QDateTime::fromMSecsSinceEpoch(qint64(o[QStringLiteral("used")].toDouble()), Qt::UTC)};
        // Any damaged or repeated entry refuses the whole file, not just that entry.
        if (key.size() != KeyBytes || session.user.isEmpty() || session.stamp.isEmpty() || sessions.contains(key))
            return refuse(QStringLiteral("a session is damaged"));
        sessions.insert(key, session);
    }
    return sessions;
}

bool WriteSessionFile(const QString &path, const SessionTable &sessions, QString *error)
{
    QJsonArray list;
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it)
        list.append(QJsonObject{{QStringLiteral("token-sha256"), QString::fromLatin1(it.key().toHex())},
                                {QStringLiteral("user"), it->user},
                                {QStringLiteral("stamp"), QString::fromLatin1(it->stamp.toHex())},
                                {QStringLiteral("used"), double(it->lastUsed.toMSecsSinceEpoch())}});
    QSaveFile file(path);
    // Compact JSON, permissions set to owner read and write before writing, and only a successful
    // commit replaces the old file.
    const bool saved = file.open(QIODevice::WriteOnly) && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0
        && file.write(QJsonDocument(QJsonObject{{Mark, Version}, {QStringLiteral("sessions"), list}}).toJson(QJsonDocument::Compact)) >= 0
        && file.commit();
    if (!saved)
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return saved;
}
