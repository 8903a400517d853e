#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// A room's keys for its sessions: the scenes an opening and a closing recall, and the
// warning before a session's end.
struct SessionKeys
{
    QString openScene;   // empty: an opening that names no scene recalls none
    QString closeScene;  // empty: a closing leaves the room as it is
    int warnMinutes = 5;
    int warnSteps = 5;   // 0: no warning
};

// Whether key is one of a room's session keys.
bool IsSessionKey(const QString &key);
// Reads one of them into keys; the reason when its value is wrong.
QString ReadSessionKey(SessionKeys &keys, const QString &key, const QString &value);

// A room let to guests: idle, in use by a party, or being put back for the next one.
struct RoomSession
{
    enum class State { Idle, InUse, Resetting };
    State state = State::Idle;
    QDateTime since;  // when this state began
    QDateTime until;  // in use: when it closes by itself; invalid when it stays open
    QString party;
    QString scene;    // the scene it opened with
    QString by;       // who opened it, or closed it while resetting
    bool warned = false;  // the volumes were stepped down before until

    bool operator==(const RoomSession &other) const
    {
        return state == other.state && since == other.since && until == other.until && party == other.party
            && scene == other.scene && by == other.by && warned == other.warned;
    }
};

// "idle", "in-use", "resetting".
QString SessionStateName(RoomSession::State state);
// {"state", "since", "until", "party", "scene", "by", "warned"}, times ISO 8601 with their offset.
QJsonObject RoomSessionJson(const RoomSession &session);
// The session a JSON says; an unknown state is idle.
RoomSession RoomSessionFrom(const QJsonObject &json);
