#pragma once

#include "HistoryStore.h"
#include "RoomSession.h"

#include <QHash>
#include <QObject>

struct UnitState;
class UnitFleet;

// A room's link lost and found again, and its sessions opened and closed, as room events.
class RoomEventRecorder : public QObject
{
    Q_OBJECT

public:
    RoomEventRecorder(HistoryStore &store, UnitFleet &fleet, QObject *parent = nullptr);

    // A session kept over a restart: its opening is recorded already.
    void SessionKept(const QString &room, const RoomSession &session);
    // A room's session now: in use from idle is an opening, leaving in use a close.
    void SessionChanged(const QString &room, const RoomSession &session);

private:
    // Only a link that was up going down is offline: while the service starts, a unit
    // not yet reached is no spell, and its first connection ends one left from before.
    void StateChanged(const QString &room, const UnitState &state);
    void Record(const QString &room, const QString &event, const QString &detail = {});

    HistoryStore &store;
    QHash<QString, bool> online;  // as last recorded
    QHash<QString, QString> parties;  // of the rooms in use
};
