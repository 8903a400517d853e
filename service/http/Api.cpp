/*
 * Serves the JSON API on Qt's HTTP server. handleRequest splits the path, ends the sessions of
 * changed accounts, refuses when shutting down, past the request's deadline or over the body
 * limit, and otherwise hands the call to Dispatch. Caller resolves the session from a bearer token
 * or cookie and, for a cookie request other than GET, demands the CSRF header. A one-second timer
 * ends sessions and event streams even between requests. The unit list for accounts with no unit
 * list of their own is cached until any unit's state changes.
 */
#include "Api.h"

#include "AuditLog.h"
#include "BoundedServer.h"
#include "LiveSettings.h"
#include "RequestDeadline.h"
#include "SceneRecall.h"
#include "Sessions.h"
#include "UnitFleet.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>

namespace {

const QByteArray CookieName = QByteArrayLiteral("quorin_session");

QString StateName(UnitState::Link link)
{
    return link == UnitState::Link::Online ? QStringLiteral("online")
        : link == UnitState::Link::Busy    ? QStringLiteral("busy")
                                           : QStringLiteral("offline");
}

// The session's token: from "Authorization: Bearer", or from the cookie a browser sends.
QString Token(const QHttpServerRequest &request, bool *fromCookie)
{
    *fromCookie = false;
    const QByteArray authorization = request.value("Authorization");
    // A bearer header takes precedence over any cookie; the token is what follows the 7 bytes of
    // "Bearer ", trimmed.
    if (authorization.startsWith("Bearer "))
        return QString::fromLatin1(authorization.mid(7).trimmed());
    for (const QByteArray &cookie : request.value("Cookie").split(';')) {
        const QByteArray pair = cookie.trimmed();
        // Matching on the name plus '=' keeps a cookie such as quorin_session2 from being taken.
        if (pair.startsWith(CookieName + '=')) {
            *fromCookie = true;
            return QString::fromLatin1(pair.mid(CookieName.size() + 1));
        }
    }
    // No token gives an empty string, which Caller treats as not logged in.
    return {};
}

QJsonValue Known(int value)
{
    // Negative values mean unknown and become JSON null.
    return value >= 0 ? QJsonValue(value) : QJsonValue();
}

// A browser names the page that sent a request: only this service's own may log in.
bool SameOrigin(const QHttpServerRequest &request)
{
    const QByteArray origin = request.value("Origin");
    // A request carrying no Origin header passes.
    if (origin.isEmpty())
        return true;
    const QUrl url(QString::fromLatin1(origin));
    const QByteArray host = request.value("Host");
    const QString authority = url.host() + (url.port() >= 0 ? QStringLiteral(":%1").arg(url.port()) : QString());
    return !host.isEmpty() && authority.compare(QString::fromLatin1(host), Qt::CaseInsensitive) == 0;
}

} // namespace

// The live settings as far as known, each by its name, and the channels' power-on maxima.
QJsonObject LiveJson(const UnitState &state)
{
    QJsonObject live, maximum;
    // The first three entries of AllLiveSettings name the channels whose volume and maximum the
    // state holds at the same index.
    for (int c = 0; c < 3; ++c) {
        live.insert(AllLiveSettings()[c].Name(), Known(state.volume[c]));
        maximum.insert(AllLiveSettings()[c].Name(), Known(state.maximum[c]));
    }
    live.insert(QStringLiteral("mute"), Known(state.mute));
    live.insert(QStringLiteral("key"), Known(state.key));
    live.insert(QStringLiteral("program"), Known(state.program));
    live.insert(QStringLiteral("maximum"), maximum);
    return live;
}

QUrlQuery FormQuery(const QHttpServerRequest &request)
{
    // QUrlQuery does not read '+' as a space, so plus signs are made %20 first, while an encoded
    // %2B stays a plus.
    return QUrlQuery(request.url().query(QUrl::FullyEncoded).replace(QLatin1Char('+'), QStringLiteral("%20")));
}

Api::Api(const ServiceConfig &config, Accounts &accounts, Sessions &sessions, AuditLog &audit, UnitFleet &units,
         Metrics &metrics, ChangeCore &core, QObject *parent)
    : QAbstractHttpServer(parent), config(config), accounts(accounts), sessions(sessions), audit(audit), units(units),
      metrics(metrics), core(core)
{
    // Any state change clears the cached unit list and pushes that unit's JSON to the event
    // streams.
    connect(&units, &UnitFleet::StateChanged, this, [this](const QString &name, const UnitState &state) {
        unitsAnswer.clear();
        events.Send(name, UnitJson(name, state));
    });
    // Account changes and expiry end sessions and their event streams even while nobody asks.
    sessionCheck.setInterval(1000);
    connect(&sessionCheck, &QTimer::timeout, this, &Api::CheckSessions);
    sessionCheck.start();
    AddRoutes();
}

void Api::CheckSessions()
{
    // Every user Refresh returns has all sessions closed, then streams whose token is no longer
    // alive are pruned, then the sessions are flushed.
    for (const QString &user : accounts.Refresh(config.accounts))
        sessions.CloseAllOf(user);
    events.Prune([this](const QString &token) { return sessions.Alive(token); });
    sessions.Flush();
}

bool Api::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // The answer exists before any check, so each early refusal goes out through it.
    Call call{request, socket, std::make_shared<PendingAnswer>(makeResponder(request, socket), socket), {}, {}, nullptr, {}, {}};
    for (const QString &segment : request.url().path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        call.path << QUrl::fromPercentEncoding(segment.toUtf8());
    // Repeated on each request so a request sees account changes at once rather than at the next
    // tick.
    for (const QString &user : accounts.Refresh(config.accounts))
        sessions.CloseAllOf(user);
    if (shuttingDown)
        call.answer->Error(ErrorCode::ShuttingDown);
    else if (PastItsDeadline(request))
        call.answer->Error(ErrorCode::PageGaveUp);
    else if (request.body().size() > BoundedServer::MostBodyBytes)
        call.answer->Error(ErrorCode::BodyTooLarge);
    else
        Dispatch(call);
    // Returning true claims every request, so QAbstractHttpServer does not fall through to
    // missingHandler.
    return true;
}

void Api::missingHandler(const QHttpServerRequest &, QTcpSocket *)
{
}

const Account *Api::Caller(Call &call)
{
    bool fromCookie = false;
    call.token = Token(call.request, &fromCookie);
    const Sessions::Session *session = call.token.isEmpty() ? nullptr : sessions.Resolve(call.token);
    call.account = session ? accounts.Find(session->user) : nullptr;
    // A session opened under an earlier stamp of the account is closed and refused, as is one
    // whose account is gone.
    if (call.account && call.account->Stamp() != session->stamp) {
        sessions.Close(call.token);
        call.account = nullptr;
    }
    if (!call.account) {
        call.answer->Error(ErrorCode::LoginNeeded);
        return nullptr;
    }
    // A browser sends the cookie for any page that asks it to; the page of this service
    // alone knows the session's CSRF token.
    if (fromCookie && call.request.method() != QHttpServerRequest::Method::Get
        && call.request.value("X-Quorin-CSRF") != sessions.Csrf(call.token).toLatin1()) {
        call.answer->Error(ErrorCode::CsrfMissing);
        return nullptr;
    }
    return call.account;
}

void Api::Session(Call &call)
{
    // The csrf value returned here is what a page sends as X-Quorin-CSRF on its later cookie
    // requests.
    call.answer->Json(200, {{QStringLiteral("user"), call.account->name},
                            {QStringLiteral("role"), RoleName(call.account->role)},
                            {QStringLiteral("csrf"), sessions.Csrf(call.token)},
                            // A head office sends only its admins' commands, to the venues.
                            {QStringLiteral("staff"), headOffice ? QJsonArray() : QJsonArray::fromStringList(config.staffSettings)},
                            {QStringLiteral("chain"), headOffice}});
}

void Api::Login(Call &call)
{
    // A cross-site HTML form cannot send application/json without a CORS preflight; together with
    // the Origin check, this rejects logins posted from other pages.
    if (!call.request.value("Content-Type").startsWith("application/json"))
        return call.answer->Error(ErrorCode::LoginNotJson);
    if (!SameOrigin(call.request))
        return call.answer->Error(ErrorCode::ForeignOrigin);
    const QJsonObject body = QJsonDocument::fromJson(call.request.body()).object();
    const QString user = body[QStringLiteral("user")].toString();
    const QString password = body[QStringLiteral("password")].toString();
    // Size limits bound what the password check is given.
    if (user.isEmpty() || password.isEmpty() || user.size() > 64 || password.size() > 1024)
        return call.answer->Error(ErrorCode::LoginIncomplete);
    const QHostAddress from = call.request.remoteAddress();
    const Account *known = accounts.Find(user);
    // Names that no account has share one count, so that the slowing tells nothing either.
    const QString counted = known ? user : QStringLiteral("\n");
    // On the monotonic clock: a wall clock set back would make every wait last until it caught up.
    const LoginThrottle::Verdict verdict = throttle.Admit(from, counted, QDeadlineTimer::current().deadline());
    // Seconds round up, so a waitMs of 1500 gives 2, and the same number goes in the body and in
    // Retry-After.
    const auto tooMany = [seconds = (verdict.waitMs + 999) / 1000](const Answer &answer) {
        answer->Error(ErrorCode::TooManyTries, {QString::number(seconds)},
                      {{"Retry-After", QByteArray::number(seconds)}});
    };
    // Refused here only when slowed without unlessRight; with unlessRight, the password is still
    // checked and the callback decides.
    if (verdict.waitMs > 0 && !verdict.unlessRight)
        return tooMany(call.answer);
    const Answer answer = call.answer;
    const bool secure = !config.tlsCertificate.isEmpty();
    // An unknown user still starts a check, with no account.
    const std::optional<Account> account = known ? std::optional<Account>(*known) : std::nullopt;
    const bool started = checks.Start(account, password, [this, answer, account, from, counted, secure, verdict,
                                                          tooMany](bool right) {
        // The copy taken at the start is compared by stamp with the account as it stands when the
        // check ends, so an account removed or changed meanwhile gets WrongLogin.
        const Account *now = account ? accounts.Find(account->name) : nullptr;
        // Slowed, yet checked: the owner at an address of theirs gets in, a guess there is refused as slowed.
        if (!right && verdict.unlessRight)
            return tooMany(answer);
        if (!right || !now || now->Stamp() != account->Stamp())
            return answer->Error(ErrorCode::WrongLogin);
        throttle.Succeeded(from, counted, QDeadlineTimer::current().deadline());
        const QString token = sessions.Open(now->name, now->Stamp());
        // HttpOnly hides the cookie from scripts and SameSite=Strict keeps it off cross-site
        // requests; Secure is added only with a TLS certificate, as a Secure cookie is not stored
        // over plain HTTP.
        QByteArray cookie = CookieName + '=' + token.toLatin1() + "; Path=/; HttpOnly; SameSite=Strict";
        if (secure)
            cookie += "; Secure";
        answer->Json(200, {{QStringLiteral("token"), token}, {QStringLiteral("user"), now->name},
                           {QStringLiteral("role"), RoleName(now->role)}, {QStringLiteral("csrf"), sessions.Csrf(token)}},
                     {{"Set-Cookie", cookie}});
    });
    // When the checker takes no further check, the caller is told to retry after a second.
    if (!started)
        call.answer->Error(ErrorCode::LoginBusy, {}, {{"Retry-After", "1"}});
}

void Api::Logout(Call &call)
{
    sessions.Close(call.token);
    // Pruning here ends this token's event streams at once instead of at the next tick.
    events.Prune([this](const QString &token) { return sessions.Alive(token); });
    // An empty value with Max-Age=0 makes the browser drop the cookie.
    call.answer->Json(200, {{QStringLiteral("result"), QStringLiteral("ok")}},
                      {{"Set-Cookie", CookieName + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0"}});
}

void Api::ListUnits(Call &call)
{
    // Asked often by every open page: the whole list is kept until a unit changes.
    const bool everyUnit = call.account->units.isEmpty();
    if (everyUnit && !unitsAnswer.isEmpty())
        return call.answer->Bytes(200, unitsAnswer, QByteArrayLiteral("application/json"));
    QJsonArray list;
    for (const QString &name : units.Names())
        if (call.account->MaySee(name))
            list.append(UnitJson(name, units.State(name)));
    const QByteArray answer = QJsonDocument(QJsonObject{{QStringLiteral("units"), list}}).toJson(QJsonDocument::Compact);
    if (everyUnit)
        unitsAnswer = answer;
    call.answer->Bytes(200, answer, QByteArrayLiteral("application/json"));
}

QJsonObject Api::UnitJson(const QString &name, const UnitState &state) const
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("port"), units.Worker(name)->Config().port},
            {QStringLiteral("state"), StateName(state.link)},
            {QStringLiteral("since"), state.since.toString(Qt::ISODate)},
            {QStringLiteral("drift"), Known(state.drift)},
            {QStringLiteral("model"), Known(state.model)},
            {QStringLiteral("error"), state.error.isEmpty() ? QJsonValue() : QJsonValue(state.error)},
            {QStringLiteral("golden"), units.Worker(name)->Golden().has_value()},
            {QStringLiteral("live"), LiveJson(state)},
            {QStringLiteral("cap"), CapJson(state.cap)},
            {QStringLiteral("scene"), SceneJson(state)},
            {QStringLiteral("session"), RoomSessionJson(state.session)}};
}

void Api::Audit(Call &call)
{
    const QUrlQuery query = FormQuery(call.request);
    // A missing limit gives 200; a given limit is clamped to 1 through 1000, so one that is not a
    // number reads as 0 and becomes 1.
    const int limit = std::clamp(query.queryItemValue(QStringLiteral("limit")).toInt(), 1, 1000);
    const std::optional<QList<QJsonObject>> recent = audit.Recent(
        query.hasQueryItem(QStringLiteral("limit")) ? limit : 200, query.queryItemValue(QStringLiteral("unit")),
        query.queryItemValue(QStringLiteral("user")));
    if (!recent)
        return call.answer->Error(ErrorCode::AuditUnreadable);
    QJsonArray entries;
    for (const QJsonObject &entry : *recent)
        entries.append(entry);
    call.answer->Json(200, {{QStringLiteral("entries"), entries}});
}

Actor Api::ActorOf(const Call &call)
{
    // The flag starts false and turns true when this request's socket disconnects; held by
    // shared_ptr, it outlives the socket for whoever receives the Actor.
    auto left = std::make_shared<std::atomic<bool>>(false);
    connect(call.socket, &QTcpSocket::disconnected, call.socket, [left] { *left = true; });
    return {Actor::Kind::Person, call.account->name, call.request.remoteAddress().toString(), call.account->role,
            call.account->units, left};
}

ChangeCore::Reply Api::Replier(const Answer &answer)
{
    // The reply holds the Answer, keeping the pending answer alive until the core replies; a reply
    // after the peer has left writes nothing.
    return [answer](int status, const QJsonObject &body) { answer->Json(status, body); };
}
