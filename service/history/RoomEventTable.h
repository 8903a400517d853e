#pragma once

#include "RoomEvent.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

// The room_events table of the history file, on the history's own connection.
class RoomEventTable
{
public:
    bool Create(QSqlDatabase connection, QString *error);
    bool Insert(const RoomEvent &event);
    // Room by room, its events from from until until, oldest first, led by its last link
    // event and its last session event before from: what a spell begun earlier began with.
    QList<RoomEvent> Between(const QStringList &rooms, const QDateTime &from, const QDateTime &until) const;

private:
    QSqlDatabase db;
    QSqlQuery insert;
};
