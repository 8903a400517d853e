/*
 * Keeps room events in an SQL table: creates the table and its index, writes each event through
 * one prepared insert, and reads a window of events room by room. Create must run first, because
 * it sets the connection that Insert and Between use and prepares the insert. Each row holds its
 * time twice: as epoch milliseconds in t for ordering and lookups, and as local ISO text for
 * reading the file.
 */
#include "RoomEventTable.h"

#include <QSqlError>
#include <QVariant>
#include <cstdio>

namespace {

RoomEvent EventOf(const QSqlQuery &q)
{
    // Columns arrive in the order both SELECTs list them (t, room, event, detail), and a NULL
    // detail becomes an empty string.
    return {QDateTime::fromMSecsSinceEpoch(q.value(0).toLongLong()), q.value(1).toString(), q.value(2).toString(),
            q.value(3).toString()};
}

} // namespace

bool RoomEventTable::Create(QSqlDatabase connection, QString *error)
{
    db = connection;
    QSqlQuery q(db);
    for (const char *statement : {"CREATE TABLE IF NOT EXISTS room_events(id INTEGER PRIMARY KEY, t INTEGER NOT NULL,"
                                  " time TEXT NOT NULL, room TEXT NOT NULL, event TEXT NOT NULL, detail TEXT)",
                                  "CREATE INDEX IF NOT EXISTS room_events_room_t ON room_events(room, t)"}) {
        if (!q.exec(QString::fromLatin1(statement))) {
            *error = QStringLiteral("history: %1").arg(q.lastError().text());
            return false;
        }
    }
    // Prepared once and reused for every Insert, with values bound by position each time.
    insert = QSqlQuery(db);
    return insert.prepare(QStringLiteral("INSERT INTO room_events(t, time, room, event, detail) VALUES(?, ?, ?, ?, ?)"));
}

bool RoomEventTable::Insert(const RoomEvent &event)
{
    const QDateTime local = event.time.toLocalTime();
    insert.addBindValue(event.time.toMSecsSinceEpoch());
    // Converting to a fixed offset makes the text carry it; for example, 12:00 UTC in a zone two
    // hours ahead reads 14:00:00.000+02:00.
    insert.addBindValue(local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs));
    insert.addBindValue(event.room);
    insert.addBindValue(event.event);
    // An empty detail is stored as NULL rather than as an empty string.
    insert.addBindValue(event.detail.isEmpty() ? QVariant() : QVariant(event.detail));
    if (insert.exec())
        return true;
    // A failed insert is reported on stderr and returns false; nothing retries it.
    std::fprintf(stderr, "quorind: history: %s\n", qPrintable(insert.lastError().text()));
    return false;
}

QList<RoomEvent> RoomEventTable::Between(const QStringList &rooms, const QDateTime &from, const QDateTime &until) const
{
    // For one room and one pair of event kinds, this finds the newest event before from, with
    // equal times decided by the later id.
    QSqlQuery before(db);
    before.prepare(QStringLiteral("SELECT t, room, event, detail FROM room_events WHERE room = ? AND t < ?"
                                  " AND event IN (?, ?) ORDER BY t DESC, id DESC LIMIT 1"));
    QSqlQuery within(db);
    within.prepare(QStringLiteral("SELECT t, room, event, detail FROM room_events WHERE room = ? AND t >= ? AND t < ?"
                                  " ORDER BY t, id"));
    QList<RoomEvent> events;
    for (const QString &room : rooms) {
        // Each room gets two lookups, its last link event and its last session event before from,
        // so a reader knows whether the room was offline or in use as the window opened. The list
        // then holds each room's leading events followed by its window events oldest first, rooms
        // in the order given, so it is ordered within a room only.
        for (const auto &[first, second] : {std::pair{"online", "offline"}, std::pair{"session-open", "session-close"}}) {
            for (const QVariant &value : {QVariant(room), QVariant(from.toMSecsSinceEpoch()),
                                          QVariant(QString::fromLatin1(first)), QVariant(QString::fromLatin1(second))})
                before.addBindValue(value);
            // A lookup that fails or finds nothing adds no event.
            if (before.exec() && before.next())
                events << EventOf(before);
        }
        within.addBindValue(room);
        within.addBindValue(from.toMSecsSinceEpoch());
        within.addBindValue(until.toMSecsSinceEpoch());
        if (within.exec())
            while (within.next())
                events << EventOf(within);
    }
    return events;
}
