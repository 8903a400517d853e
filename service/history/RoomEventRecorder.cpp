/*
 * Turns the fleet's link changes and the session updates it is handed into room events in the
 * history store. StateChanged arrives by signal, while SessionKept and SessionChanged are called
 * from outside. SessionKept fills the open-session table without recording anything, so a later
 * close still carries its party.
 */
#include "RoomEventRecorder.h"

#include "UnitFleet.h"

RoomEventRecorder::RoomEventRecorder(HistoryStore &store, UnitFleet &fleet, QObject *parent)
    : QObject(parent), store(store)
{
    connect(&fleet, &UnitFleet::StateChanged, this, &RoomEventRecorder::StateChanged);
}

void RoomEventRecorder::SessionKept(const QString &room, const RoomSession &session)
{
    if (session.state == RoomSession::State::InUse)
        parties.insert(room, session.party);
}

void RoomEventRecorder::SessionChanged(const QString &room, const RoomSession &session)
{
    const bool inUse = session.state == RoomSession::State::InUse;
    if (inUse && !parties.contains(room)) {
        parties.insert(room, session.party);
        Record(room, QStringLiteral("session-open"), session.party);
    } else if (!inUse && parties.contains(room)) {
        Record(room, QStringLiteral("session-close"), parties.take(room));
    }
}

void RoomEventRecorder::StateChanged(const QString &room, const UnitState &state)
{
    const bool up = state.link != UnitState::Link::Offline;
    const auto known = online.constFind(room);
    // With no state recorded yet, only a down link returns, so a room's first up state is recorded
    // as online; after that, only a change from the last recorded state gets through.
    if (known == online.cend() ? !up : *known == up)
        return;
    online.insert(room, up);
    Record(room, up ? QStringLiteral("online") : QStringLiteral("offline"));
}

void RoomEventRecorder::Record(const QString &room, const QString &event, const QString &detail)
{
    store.RecordEvent({QDateTime::currentDateTime(), room, event, detail});
}
