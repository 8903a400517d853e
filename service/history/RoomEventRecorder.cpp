#include "RoomEventRecorder.h"

#include "UnitFleet.h"

RoomEventRecorder::RoomEventRecorder(HistoryStore &store, UnitFleet &fleet, QObject *parent)
    : QObject(parent), store(store)
{
    connect(&fleet, &UnitFleet::StateChanged, this, &RoomEventRecorder::StateChanged);
}

void RoomEventRecorder::SessionOpened(const QString &room, const QString &party)
{
    Record(room, QStringLiteral("session-open"), party);
}

void RoomEventRecorder::SessionClosed(const QString &room, const QString &party)
{
    Record(room, QStringLiteral("session-close"), party);
}

void RoomEventRecorder::StateChanged(const QString &room, const UnitState &state)
{
    const bool up = state.link != UnitState::Link::Offline;
    const auto known = online.constFind(room);
    if (known == online.cend() ? !up : *known == up)
        return;
    online.insert(room, up);
    Record(room, up ? QStringLiteral("online") : QStringLiteral("offline"));
}

void RoomEventRecorder::Record(const QString &room, const QString &event, const QString &detail)
{
    store.RecordEvent({QDateTime::currentDateTime(), room, event, detail});
}
