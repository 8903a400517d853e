#pragma once

#include "ErrorCodes.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

// What is asked of a room's session, over HTTP or MQTT alike:
// {"state": "open", "until": "23:30", "scene": "party", "party": "Wang, 6 guests"} or {"state": "close"}.
struct SessionRequest
{
    bool open = false;
    QDateTime until;  // invalid: open until closed
    QString scene;    // empty: the room's open-scene
    QString party;
    // Set when the body cannot be taken; nothing else is then.
    std::optional<ErrorCode> fault;
    QStringList faultArgs;
};

// body read at local time now: an until of HH:MM is its next coming, tomorrow when passed today.
SessionRequest ReadSessionRequest(const QJsonObject &body, const QDateTime &now);
