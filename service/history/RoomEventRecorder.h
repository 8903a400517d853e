#pragma once

#include "HistoryStore.h"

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

    void SessionOpened(const QString &room, const QString &party);
    void SessionClosed(const QString &room, const QString &party);

private:
    // Only a link that was up going down is offline: while the service starts, a unit
    // not yet reached is no spell, and its first connection ends one left from before.
    void StateChanged(const QString &room, const UnitState &state);
    void Record(const QString &room, const QString &event, const QString &detail = {});

    HistoryStore &store;
    QHash<QString, bool> online;  // as last recorded
};
