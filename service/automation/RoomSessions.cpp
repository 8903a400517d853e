/*
 * Keeps each room's session moving through idle, in use and resetting. Ask admits the actor, reads
 * the request and opens or closes. Close marks the room resetting, and Reset recalls its
 * close-scene, then returns the room to idle unless the answer was 409 or 503. A one-second Tick
 * closes sessions whose until has passed, warns once before that, and tries pending resets again.
 * Every change of state passes through Set, which rewrites the whole table to the state file,
 * shows the session on the unit and emits Changed.
 */
#include "RoomSessions.h"

#include "LiveSettings.h"
#include "SceneRecall.h"
#include "ServiceConfig.h"
#include "SessionRequest.h"
#include "UnitFleet.h"

#include <QDir>
#include <cstdio>

namespace {

// What the service does by itself: a session's end and its warning.
const Actor SessionActor{Actor::Kind::Schedule, QStringLiteral("session"), QString(), Role::Admin, {}, nullptr};

// A close-scene the room could not take (offline, busy) is tried again after this.
constexpr int RetrySeconds = 10;

// Sends the error's status and JSON through the same callback a success would use.
void Refuse(const ChangeCore::Reply &reply, ErrorCode error, const QStringList &args = {})
{
    reply(ErrorStatus(error), ErrorJson(error, args));
}

// Builds a reply for work that no caller waits on: only a status other than 200 is written to
// standard error, with the room and what was tried.
ChangeCore::Reply Logged(const QString &room, const char *what)
{
    return [room, what](int status, const QJsonObject &body) {
        if (status != 200)
            std::fprintf(stderr, "quorind: session of %s: %s: %s\n", qPrintable(room), what,
                         qPrintable(body[QStringLiteral("error")].toString()));
    };
}

// The unit's own outcome failed for a reason that may pass: tried again later.
bool Passing(int status)
{
    return status == 409 || status == 503;
}

} // namespace

RoomSessions::RoomSessions(const ServiceConfig &config, const ReloadableConfigStore &reloadable, SceneRecall &recall,
                           ChangeCore &core, UnitFleet &units, QObject *parent)
    : QObject(parent), config(config), reloadable(reloadable), recall(recall), core(core), units(units),
      path(QDir(config.state).filePath(QStringLiteral("room-sessions.json")))
{
    ticker.setInterval(1000);
    connect(&ticker, &QTimer::timeout, this, &RoomSessions::Tick);
}

bool RoomSessions::Load(QString *error)
{
    const std::optional<RoomSessionTable> kept = ReadRoomSessionFile(path, error);
    if (!kept)
        return false;
    // Rooms the fleet no longer has are dropped; they stay in the file only until the next Set
    // rewrites it from sessions.
    for (auto it = kept->cbegin(); it != kept->cend(); ++it)
        if (units.Worker(it.key())) {
            sessions.insert(it.key(), *it);
            units.ShowSession(it.key(), *it);
        }
    return true;
}

void RoomSessions::Start()
{
    ticker.start();
}

// Precondition: room names a unit of the fleet, since Worker's result is used without a check.
const SessionKeys &RoomSessions::KeysOf(const QString &room) const
{
    return units.Worker(room)->Config().session;
}

bool RoomSessions::Online(const QString &room) const
{
    return units.State(room).link != UnitState::Link::Offline;
}

void RoomSessions::Ask(const Actor &actor, const QString &room, const QJsonObject &body, const ChangeCore::Reply &reply)
{
    if (!core.Admit(actor, Action::Session, room, reply))
        return;
    const SessionRequest request = ReadSessionRequest(body, QDateTime::currentDateTime());
    if (request.fault)
        return Refuse(reply, *request.fault, request.faultArgs);
    if (request.open)
        return Open(actor, room, request.until, request.scene, request.party, reply);
    Close(actor, room, reply);
}

void RoomSessions::Open(const Actor &actor, const QString &room, const QDateTime &until, const QString &asked,
                        const QString &party, const ChangeCore::Reply &reply)
{
    // A room with no entry gives a default session, the same one Reset stores as idle, so it may
    // be opened.
    const RoomSession::State state = sessions.value(room).state;
    if (state == RoomSession::State::InUse)
        return Refuse(reply, ErrorCode::SessionOpen, {room});
    if (state == RoomSession::State::Resetting)
        return Refuse(reply, ErrorCode::RoomResetting, {room});
    // An empty scene means the room's own open-scene, which skips the checks below; if that is
    // empty too, no scene is recalled.
    const QString scene = asked.isEmpty() ? KeysOf(room).openScene : asked;
    // A scene other than the room's own is the asker's to recall by its own rules.
    if (scene != KeysOf(room).openScene) {
        const Scene *found = reloadable.Current().FindScene(scene);
        if (!found)
            return Refuse(reply, ErrorCode::NoSuchScene, {scene});
        if (const std::optional<Refusal> refusal = ForbiddenScene(actor.role, scene, found->staff))
            return Refuse(reply, refusal->error, refusal->args);
        if (!found->Covers(room))
            return Refuse(reply, ErrorCode::NotInScene, {room, scene});
    }
    RoomSession session;
    session.state = RoomSession::State::InUse;
    session.since = QDateTime::currentDateTime();
    session.until = until;
    session.party = party;
    session.scene = scene;
    session.by = actor.name;
    // The session is stored and audited before any recall, so it stands even when the recall
    // fails; the scene's outcome only rides in the reply, whose status stays 200.
    Set(room, session);
    Audit(actor, room, QStringLiteral("open"), session);
    const QJsonObject json = RoomSessionJson(session);
    if (scene.isEmpty())
        return reply(200, {{QStringLiteral("session"), json}});
    recall.RecallForSession(actor, scene, room, [reply, json](int, const QJsonObject &outcome) {
        reply(200, {{QStringLiteral("session"), json}, {QStringLiteral("scene"), outcome}});
    });
}

void RoomSessions::Close(const Actor &actor, const QString &room, const ChangeCore::Reply &reply)
{
    RoomSession session = sessions.value(room);
    if (session.state != RoomSession::State::InUse)
        return Refuse(reply, ErrorCode::SessionNotOpen, {room});
    session.state = RoomSession::State::Resetting;
    session.since = QDateTime::currentDateTime();
    session.by = actor.name;
    Set(room, session);
    Audit(actor, room, QStringLiteral("closed"), session);
    Reset(actor, room, reply);
}

void RoomSessions::Reset(const Actor &actor, const QString &room, const ChangeCore::Reply &reply)
{
    // Resets the room to a default, idle session and drops any pending retry time.
    const auto idle = [this, room] {
        RoomSession session;
        session.since = QDateTime::currentDateTime();
        retryAfter.remove(room);
        Set(room, session);
    };
    const QString scene = KeysOf(room).closeScene;
    if (scene.isEmpty())
        idle();
    // Without a close-scene the room is already idle; offline, it stays resetting until Tick finds
    // it online; with a recall already under way, that recall's answer finishes the job.
    if (scene.isEmpty() || !Online(room) || resetting.contains(room))
        return reply(200, {{QStringLiteral("session"), RoomSessionJson(sessions.value(room))}});
    resetting.insert(room);
    recall.RecallForSession(actor, scene, room, [this, room, reply, idle](int status, const QJsonObject &outcome) {
        resetting.remove(room);
        // A 409 or 503 keeps the room resetting and sets a retry RetrySeconds ahead; any other
        // status, failure or not, ends the reset in idle.
        if (!Passing(status))
            idle();
        else
            retryAfter.insert(room, QDateTime::currentDateTime().addSecs(RetrySeconds));
        reply(200, {{QStringLiteral("session"), RoomSessionJson(sessions.value(room))}, {QStringLiteral("scene"), outcome}});
    });
}

// The volumes read where they are and each stepped down, so the guests hear the end coming.
void RoomSessions::Warn(const QString &room)
{
    const int steps = KeysOf(room).warnSteps;
    QList<NamedValue> volumes;
    for (const LiveSetting &setting : AllLiveSettings())
        if (setting.Group() == LiveSetting::Kind::Volume)
            volumes << ReadNamedValue(setting.Name(), QStringLiteral("0"));
    // Only volumes above zero are lowered, by warnSteps with a floor of 0: held 12 with warnSteps
    // 5 becomes 7, and held 3 becomes 0.
    core.ReadVolumes(SessionActor, room, volumes, [this, room, steps, volumes](const VolumesRead &held) {
        QList<NamedValue> lowered;
        for (qsizetype i = 0; i < held.size(); ++i)
            if (held[i].first > 0) {
                lowered << volumes[i];
                lowered.last().value = quint8(std::max(0, held[i].first - steps));
            }
        if (!lowered.isEmpty())
            core.Change(SessionActor, room, lowered, Logged(room, "warning"));
    }, Logged(room, "warning"));
}

void RoomSessions::Tick()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The loop walks a copy of the keys, because the branches below write to sessions through Set.
    for (const QString &room : sessions.keys()) {
        RoomSession session = sessions.value(room);
        // Each tick takes at most one branch per room: a due session closes even if it was never
        // warned, and warned, stored through Set, stops a second warning once now is within
        // warnMinutes of until.
        const bool due = session.until.isValid() && now >= session.until;
        if (session.state == RoomSession::State::InUse && due) {
            Close(SessionActor, room, Logged(room, "close"));
        } else if (session.state == RoomSession::State::InUse && session.until.isValid() && !session.warned
                   && KeysOf(room).warnSteps > 0 && now >= session.until.addSecs(-60 * KeysOf(room).warnMinutes)) {
            session.warned = true;
            Set(room, session);
            Warn(room);
        } else if (session.state == RoomSession::State::Resetting && !resetting.contains(room) && Online(room)
                   && now >= retryAfter.value(room, now)) {
            Reset(SessionActor, room, Logged(room, "close-scene"));
        }
    }
}

void RoomSessions::Set(const QString &room, const RoomSession &session)
{
    sessions.insert(room, session);
    QString error;
    // A failed write is only reported; the session still changes in memory and on the unit.
    if (!WriteRoomSessionFile(path, sessions, &error))
        std::fprintf(stderr, "quorind: cannot keep the room sessions: %s\n", qPrintable(error));
    units.ShowSession(room, session);
    emit Changed(room, session);
}

void RoomSessions::Audit(const Actor &actor, const QString &room, const QString &result, const RoomSession &session)
{
    QJsonObject entry = RoomSessionJson(session);
    entry.insert(QStringLiteral("setting"), QStringLiteral("session"));
    entry.insert(QStringLiteral("result"), result);
    core.AuditResult(actor, room, entry);
}
