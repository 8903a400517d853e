// Every route of a venue's service, and how a request finds its row.

#include "Api.h"

#include "AuditLog.h"
#include "LiveSettings.h"
#include "Metrics.h"

#include <QFile>

namespace {

using M = QHttpServerRequest::Method;

// Counts loopback addresses, and any address whose IPv4 form equals 127.0.0.1.
bool FromThisMachine(const QHostAddress &address)
{
    return address.isLoopback() || address.toIPv4Address() == QHostAddress(QHostAddress::LocalHost).toIPv4Address();
}

// Under /api/v1 only a caller who has logged in learns which routes there are.
bool UnderApi(const QStringList &path)
{
    // The path arrives as segments. For example, /api/v1/units gives ["api", "v1", "units"], while
    // /api/v1 alone is not under the API.
    return path.size() >= 3 && path[0] == QLatin1String("api") && path[1] == QLatin1String("v1");
}

} // namespace

void Api::AddRoutes()
{
    // Adapts a handler that takes the actor and unit into a route handler. The unit is read from
    // the {unit} argument that Dispatch stores in call.args.
    const auto onUnit = [this](void (Api::*handler)(Call &, const Actor &, const QString &)) {
        return [this, handler](Call &call) { (this->*handler)(call, call.who, call.args.value(QStringLiteral("unit"))); };
    };
    // Adapts a handler that needs only the call.
    const auto plain = [this](void (Api::*handler)(Call &)) { return [this, handler](Call &call) { (this->*handler)(call); }; };
    routes.Add({M::Get, QStringLiteral("/metrics"), {}, [this](Call &call) {
        // Unless configuration allows any address, only callers on this machine get the metrics.
        // The text includes the audit log's failure count.
        if (!config.metricsFromAnywhere && !FromThisMachine(call.request.remoteAddress()))
            return call.answer->Error(ErrorCode::MetricsLocalOnly);
        call.answer->Bytes(200, metrics.Text(audit.Failures()), QByteArrayLiteral("text/plain; version=0.0.4"));
    }, true});
    // The page's own files, compiled into the program: nothing is fetched from elsewhere.
    const QList<std::pair<QString, QByteArray>> page{{QStringLiteral("/index.html"), "text/html; charset=utf-8"},
                                                     {QStringLiteral("/app.js"), "text/javascript; charset=utf-8"},
                                                     {QStringLiteral("/app.css"), "text/css; charset=utf-8"},
                                                     {QStringLiteral("/texts.js"), "text/javascript; charset=utf-8"},
                                                     {QStringLiteral("/live.js"), "text/javascript; charset=utf-8"},
                                                     {QStringLiteral("/history.js"), "text/javascript; charset=utf-8"},

                                                     {QStringLiteral("/report.js"), "text/javascript; charset=utf-8"}};
    for (const auto &[name, type] : page) {
        // The loop's bindings are copied into the lambda's own captures, so each route keeps its
        // file name and type after the loop ends.
        const auto serve = [name = name, type = type](Call &call) {
            QFile file(QStringLiteral(":/page") + name);
            file.open(QIODevice::ReadOnly);
            call.answer->Bytes(200, file.readAll(), type);
        };
        // The index page answers at "/"; every other file answers at its own name.
        routes.Add({M::Get, name == QLatin1String("/index.html") ? QStringLiteral("/") : name, {}, serve, true, true});
    }
    routes.Add({M::Post, QStringLiteral("/api/v1/login"), {}, plain(&Api::Login), true, true});
    routes.Add({M::Post, QStringLiteral("/api/v1/logout"), {}, plain(&Api::Logout), false, true});
    routes.Add({M::Get, QStringLiteral("/api/v1/session"), {}, plain(&Api::Session), false, true});
    // The socket stays open as an event stream, tied to the caller's account and token.
    routes.Add({M::Get, QStringLiteral("/api/v1/events"), {},
                [this](Call &call) { events.Add(call.socket, *call.account, call.token, this); }, false, true});
    routes.Add({M::Get, QStringLiteral("/api/v1/units"), {}, plain(&Api::ListUnits)});
    routes.Add({M::Get, QStringLiteral("/api/v1/units/{unit}/settings"), Action::ReadSettings, onUnit(&Api::GetSettings)});
    routes.Add({M::Post, QStringLiteral("/api/v1/units/{unit}/settings"), Action::ChangeSetting, onUnit(&Api::SetSettings)});
    routes.Add({M::Get, QStringLiteral("/api/v1/units/{unit}/backup"), Action::Backup, onUnit(&Api::Backup)});
    routes.Add({M::Post, QStringLiteral("/api/v1/units/{unit}/restore"), Action::Restore, onUnit(&Api::Restore)});
    routes.Add({M::Get, QStringLiteral("/api/v1/units/{unit}/verify"), Action::Verify, onUnit(&Api::Verify)});
    routes.Add({M::Post, QStringLiteral("/api/v1/units/{unit}/repair"), Action::Repair, onUnit(&Api::Repair)});
    routes.Add({M::Post, QStringLiteral("/api/v1/units/{unit}/session"), Action::Session, onUnit(&Api::AskSession)});
    routes.Add({M::Get, QStringLiteral("/api/v1/live-settings"), {},
                [](Call &call) { call.answer->Json(200, LiveSettingsJson()); }});
    routes.Add({M::Get, QStringLiteral("/api/v1/scenes"), {}, plain(&Api::ListScenes)});
    // A recall is admitted unit by unit, by the scene's own rules.
    routes.Add({M::Post, QStringLiteral("/api/v1/scenes/{scene}/recall"), {}, plain(&Api::RecallScene)});
    routes.Add({M::Get, QStringLiteral("/api/v1/schedule"), {}, plain(&Api::Schedule)});
    routes.Add({M::Get, QStringLiteral("/api/v1/audit"), Action::Audit, plain(&Api::Audit)});
    routes.Add({M::Get, QStringLiteral("/api/v1/alerts"), Action::ReadAlerts, plain(&Api::ListAlerts)});
    routes.Add({M::Get, QStringLiteral("/api/v1/units/{unit}/history"), Action::ReadHistory, onUnit(&Api::UnitHistory)});
    routes.Add({M::Get, QStringLiteral("/api/v1/units/{unit}/caps"), Action::ReadState, onUnit(&Api::UnitCaps)});
    routes.Add({M::Get, QStringLiteral("/api/v1/units/{unit}/at"), Action::ReadHistory, onUnit(&Api::UnitAt)});
    routes.Add({M::Get, QStringLiteral("/api/v1/units/{unit}/diff"), Action::ReadHistory, onUnit(&Api::UnitDiff)});
    routes.Add({M::Get, QStringLiteral("/api/v1/units/{unit}/snapshots"), Action::ReadHistory, onUnit(&Api::ListSnapshots)});
    // Taking a snapshot asks the Restore permission, while listing snapshots needs only
    // ReadHistory.
    routes.Add({M::Post, QStringLiteral("/api/v1/units/{unit}/snapshots"), Action::Restore, onUnit(&Api::TakeSnapshot)});
    // Every room the caller may see: a viewer of two rooms asks of those two.
    routes.Add({M::Get, QStringLiteral("/api/v1/history"), {}, plain(&Api::VenueHistory)});
    routes.Add({M::Get, QStringLiteral("/api/v1/history/counts"), {}, plain(&Api::HistoryCounts)});
    routes.Add({M::Get, QStringLiteral("/api/v1/report"), Action::ReadReport, plain(&Api::Report)});
}

void Api::HeadOffice(const QList<Route> &rows)
{
    // The rows replace those with the same paths through routes.Override.
    headOffice = true;
    routes.Override(rows);
}

void Api::Dispatch(Call &call)
{
    // The match carries the route if any, its path arguments, whether it is open, and the methods
    // the path does allow.
    RouteTable::Match match = routes.Find(call.request.method(), call.path);
    // A key never stands for a person: not even a wrong one is let near the page.
    if (match.route && match.route->forPage && CarriesKey(call.request))
        return call.answer->Error(ErrorCode::KeyNotForPage);
    // This check must come before the two route errors below. Reversed, a caller without a session
    // would learn from 404 and 405 which paths exist.
    if (!match.open && UnderApi(call.path)) {
        if (!Caller(call))
            return;
        call.who = ActorOf(call);
    }
    // No route and no methods gives 404. A known path with another method gives 405 plus an Allow
    // header, for example "GET, POST" for DELETE on a unit's settings.
    if (!match.route && match.allowed.isEmpty())
        return call.answer->Error(ErrorCode::NoSuchRoute);
    if (!match.route)
        return call.answer->Error(ErrorCode::MethodNotAllowed, {match.allowed.join(QStringLiteral(", "))},
                                  {{"Allow", match.allowed.join(QStringLiteral(", ")).toLatin1()}});
    // The arguments are stored before Admit, since the unit the core checks is read from them.
    call.args = std::move(match.args);
    const std::optional<Action> action = match.route->action;
    // A refusal is answered by the core through Replier, so returning here skips the handler.
    // Routes without an action skip the core's check entirely.
    if (action && !core.Admit(call.who, *action, call.args.value(QStringLiteral("unit")), Replier(call.answer)))
        return;
    match.route->handler(call);
}
