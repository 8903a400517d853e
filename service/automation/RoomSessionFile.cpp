/*
 * Reads and writes the room sessions file: one JSON object holding a marker key, whose value must
 * equal Version, and a "rooms" object keyed by room name. Reading turns each entry back into a
 * session. Writing keeps only the rooms that are not idle and goes through QSaveFile, so the old
 * file stays whole until commit replaces it.
 */
#include "RoomSessionFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

const QString Mark = QStringLiteral("quorind-room-sessions");
constexpr int Version = 1;
// Reading stops at this many bytes, so a longer file is cut short, fails to parse and is refused.
constexpr qint64 MostBytes = 4 * 1024 * 1024;

} // namespace

std::optional<RoomSessionTable> ReadRoomSessionFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.exists())
        return RoomSessionTable();
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonObject root = QJsonDocument::fromJson(file.read(MostBytes), &parse).object();
    // A marker that is missing or holds another number fails here as well, so a JSON file of any
    // other kind is refused rather than read as holding no sessions.
    if (parse.error != QJsonParseError::NoError || root[Mark].toInt() != Version || !root[QStringLiteral("rooms")].isObject()) {
        *error = QStringLiteral("%1: not a room sessions file of this service").arg(path);
        return std::nullopt;
    }
    RoomSessionTable sessions;
    const QJsonObject rooms = root[QStringLiteral("rooms")].toObject();
    for (auto it = rooms.begin(); it != rooms.end(); ++it)
        sessions.insert(it.key(), RoomSessionFrom(it.value().toObject()));
    return sessions;
}

bool WriteRoomSessionFile(const QString &path, const RoomSessionTable &sessions, QString *error)
{
    QJsonObject rooms;
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it)
        if (it->state != RoomSession::State::Idle)
            rooms.insert(it.key(), RoomSessionJson(*it));
    QSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly)
        && file.write(QJsonDocument(QJsonObject{{Mark, Version}, {QStringLiteral("rooms"), rooms}}).toJson()) >= 0
        && file.commit();
    if (!saved)
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return saved;
}
