#pragma once

#include <QDateTime>
#include <QString>

// Something that happened to a room as a whole rather than to one of its settings.
struct RoomEvent
{
    QDateTime time;
    QString room;
    QString event;  // offline, online, session-open, session-close
    QString detail;  // a session's party
};
