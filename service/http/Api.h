#pragma once

#include "Accounts.h"
#include "ChangeCore.h"
#include "EventStream.h"
#include "KeyRate.h"
#include "LoginThrottle.h"
#include "MachineKeys.h"
#include "PasswordCheck.h"
#include "Routes.h"
#include "ServiceConfig.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <functional>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <memory>

class AuditLog;
class CapKeeper;
class Digest;
class HistoryStore;
class Incidents;
class Metrics;
class RoomSessions;
class SceneRecall;
class Scheduler;
class Sessions;
class UnitFleet;

struct UnitState;
// A unit's live settings as /units shows them: each by name, null while unknown.
QJsonObject LiveJson(const UnitState &state);
// Every live setting with its values as shown: {"settings": [{"name", "kind", "values": [{"value", "shown"}]}]}.
QJsonObject LiveSettingsJson();
// A settings file's bytes as the tool's backup writes them.
QByteArray SettingsFileBytes(const SettingsSnapshot &settings);
// A query as HTML forms and most clients send it: "+" stands for a space.
QUrlQuery FormQuery(const QHttpServerRequest &request);
// Whether the request carries a machine's key rather than a person's session.
bool CarriesKey(const QHttpServerRequest &request);

// The HTTP JSON API under /api/v1 and /metrics. Every route checks the session, then
// hands what a person asks of a unit to the change core, which refuses whatever their
// role may not do before anything is sent.
class Api : public QAbstractHttpServer
{
    Q_OBJECT

public:
    Api(const ServiceConfig &config, Accounts &accounts, Sessions &sessions, AuditLog &audit, UnitFleet &units,
        Metrics &metrics, ChangeCore &core, QObject *parent = nullptr);

    // A head office: its rows answer in place of the venue's for the same paths.
    void HeadOffice(const QList<Route> &rows);
    // A room's JSON to every event stream that may see it.
    void Announce(const QString &unit, const QJsonObject &json) { events.Send(unit, json); }
    // Open pages read /scenes again: the configuration was reloaded.
    void ScenesChanged() { events.Tell("scenes"); }
    // The scenes and the schedule, for /scenes and /schedule.
    void Attach(SceneRecall &recall, const Scheduler &schedule)
    {
        scenes = &recall;
        scheduler = &schedule;
    }
    // The rooms' sessions, for POST …/session.
    void AttachRooms(RoomSessions &sessions) { rooms = &sessions; }
    // From now on every request is answered 503.
    void ShutDown() { shuttingDown = true; }
    // Requests a unit works on still; their results are audited and answered on arrival.
    bool Waiting() const { return core.Waiting(); }
    // GET /alerts lists these.
    void ShowAlerts(const Incidents &list) { incidents = &list; }
    // GET …/history asks this.
    void ShowHistory(HistoryStore &store) { history = &store; }
    // GET …/caps asks these.
    void ShowCaps(const CapKeeper &keeper) { capKeeper = &keeper; }
    // The machines' keys, beside the accounts; false with why when the file is broken.
    bool LoadKeys(QString *error);
    // GET /history/counts counts from its last moment.
    void ShowDigest(const Digest &made) { digest = &made; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    using Call = RouteCall;
    void AddRoutes();
    void Dispatch(Call &call);
    void Login(Call &call);
    void CheckSessions();
    void Logout(Call &call);
    void ListUnits(Call &call);
    void Session(Call &call);
    QJsonObject UnitJson(const QString &name, const UnitState &state) const;
    void Audit(Call &call);
    void ListAlerts(Call &call);
    void UnitHistory(Call &call, const Actor &who, const QString &unit);
    void VenueHistory(Call &call);
    void AnswerHistory(Call &call, const QStringList &rooms);
    void UnitCaps(Call &call, const Actor &who, const QString &unit);
    // A room at a moment, two moments compared, back to one, its snapshots (ApiMoments.cpp).
    void UnitAt(Call &call, const Actor &who, const QString &unit);
    void UnitDiff(Call &call, const Actor &who, const QString &unit);
    void RestoreMoment(Call &call, const Actor &who, const QString &unit);
    void ListSnapshots(Call &call, const Actor &who, const QString &unit);
    void TakeSnapshot(Call &call, const Actor &who, const QString &unit);
    // A room's settings at what the request's key names: now, a moment, or a snapshot's name; or the error.
    std::optional<SettingsSnapshot> SettingsAt(Call &call, const QString &unit, const QString &key);
    void HistoryCounts(Call &call);
    void Report(Call &call);
    void GetSettings(Call &call, const Actor &who, const QString &unit);
    void SetSettings(Call &call, const Actor &who, const QString &unit);
    void Backup(Call &call, const Actor &who, const QString &unit);
    void Restore(Call &call, const Actor &who, const QString &unit);
    void Verify(Call &call, const Actor &who, const QString &unit);
    void Repair(Call &call, const Actor &who, const QString &unit);
    void ListScenes(Call &call);
    void Schedule(Call &call);
    void RecallScene(Call &call);
    void AskSession(Call &call, const Actor &who, const QString &unit);
    const Account *Caller(Call &call);
    // A machine's key taken in place of a session, rate and all.
    const Account *KeyCaller(Call &call);

    // The person who asked, as the core knows them.
    static Actor ActorOf(const Call &call);
    static ChangeCore::Reply Replier(const Answer &answer);

    const ServiceConfig &config;
    Accounts &accounts;
    Sessions &sessions;
    AuditLog &audit;
    UnitFleet &units;
    Metrics &metrics;
    ChangeCore &core;
    const Incidents *incidents = nullptr;
    HistoryStore *history = nullptr;
    const CapKeeper *capKeeper = nullptr;
    const Digest *digest = nullptr;
    SceneRecall *scenes = nullptr;
    RoomSessions *rooms = nullptr;
    const Scheduler *scheduler = nullptr;
    bool shuttingDown = false;
    bool headOffice = false;
    RouteTable routes;
    QByteArray unitsAnswer;  // GET /units for a person who may see every unit
    EventStream events;
    LoginThrottle throttle;
    MachineKeys keys;
    KeyRate keyRate;
    PasswordCheck checks;
    QTimer sessionCheck;
};
