/*
 * Serves the head office's HTTP API over the venues a ChainFollower tracks: unit listings, audit
 * entries and alerts are answered from the follower's own copy, while setting changes and scene
 * recalls go to the venues as commands and their answers are passed back. Each forwarded change is
 * first written to the audit log as asked and written again once answered, so a request the log
 * cannot take is refused before anything is sent. Unit listings are cached as bytes per role and
 * dropped whenever the follower reports a unit changed.
 */
#include "ChainApi.h"

#include "Api.h"
#include "AuditLog.h"
#include "Caps.h"
#include "SceneRecall.h"
#include "StateMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <memory>

namespace {

// A venue's error as a head office passes it on: its status inside the body.
QJsonObject WithStatus(ErrorCode error, const QStringList &args)
{
    QJsonObject json = ErrorJson(error, args);
    json.insert(QStringLiteral("status"), ErrorStatus(error));
    return json;
}

QByteArray Compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A venue's answer as its HTTP status and body; a status no HTTP answer has is the venue's fault.
std::pair<int, QJsonObject> Unwrapped(QJsonObject answer)
{
    // take removes the status and the request echo is dropped, so only the venue's body remains; a
    // missing status reads as 0 and, like any outside 200 to 599, becomes 502.
    const int status = answer.take(QStringLiteral("status")).toInt();
    answer.remove(QStringLiteral("request"));
    return {status >= 200 && status <= 599 ? status : 502, answer};
}

QJsonObject NoAnswer(const QString &venue)
{
    // Names the venue and the answer timeout in whole seconds.
    return WithStatus(ErrorCode::VenueNoAnswer, {venue, QString::number(ChainFollower::AnswerMs / 1000)});
}

QJsonObject Offline(const QString &venue)
{
    return WithStatus(ErrorCode::VenueOffline, {venue});
}

bool Admin(const Account &account, const Answer &answer)
{
    // Non-admins get the refusal here, so callers only need to return on false.
    if (account.role == Role::Admin)
        return true;
    answer->Error(ErrorCode::HeadOfficeAdminsOnly);
    return false;
}

} // namespace

ChainApi::ChainApi(const ChainConfig &config, AuditLog &audit, QObject *parent)
    : QObject(parent), follower(config), audit(audit)
{
    connect(&follower, &ChainFollower::UnitChanged, this, [this](const QString &id) {
        // Both cached listings, non-admin at index 0 and admin at 1, include this unit and must be
        // rebuilt on the next request.
        unitsAnswer[0].clear();
        unitsAnswer[1].clear();
        // Open alerts are for admins' eyes; the stream goes to everyone.
        emit UnitChanged(id, UnitJson(id, false));
    });
}

QList<Route> ChainApi::Routes()
{
    using M = QHttpServerRequest::Method;
    // Admin answers the refusal itself, so the wrapped handler simply does not run.
    const auto admin = [](auto handler) {
        return [handler](RouteCall &call) {
            if (Admin(*call.account, call.answer))
                handler(call);
        };
    };
    const auto room = [this](auto handler) {
        // Each per-unit route refuses an id the follower does not know before its handler runs,
        // which lets handlers dereference Find.
        return [this, handler](RouteCall &call) {
            const QString id = call.args.value(QStringLiteral("unit"));
            if (!follower.Find(id))
                return call.answer->Error(ErrorCode::NoSuchRoom, {id});
            handler(call, id);
        };
    };
    return {
        {M::Get, QStringLiteral("/api/v1/units"), {}, [this](RouteCall &call) { ListUnits(*call.account, call.answer); }},
        {M::Post, QStringLiteral("/api/v1/units/{unit}/settings"), {}, room([this](RouteCall &call, const QString &id) {
             SetSettings(call.request, *call.account, id, call.answer);
         })},
        {{}, QStringLiteral("/api/v1/units/{unit}/{what}"), {}, room([](RouteCall &call, const QString &) {
             call.answer->Error(ErrorCode::VenueOnly);
         })},
        {M::Get, QStringLiteral("/api/v1/audit"), {}, admin([this](RouteCall &call) { Audit(call.request, call.answer); })},
        {M::Get, QStringLiteral("/api/v1/alerts"), {}, admin([this](RouteCall &call) { Alerts(call.answer); })},
        {M::Post, QStringLiteral("/api/v1/scenes/{scene}/recall"), {}, admin([this](RouteCall &call) {
             RecallScene(call.request, *call.account, call.args.value(QStringLiteral("scene")), call.answer);
         })},
    };
}

QJsonObject ChainApi::UnitJson(const QString &id, bool admin) const
{
    // id must be one the follower knows, since Find's result is dereferenced unchecked.
    const ChainFollower::Unit &unit = *follower.Find(id);
    const UnitState &state = unit.state;
    // The first failing check names the error: a cut-off broker hides whether the venue is online,
    // and an offline venue hides the unit's own availability.
    const QString error = !follower.VenueBridged(unit.venue) ? QStringLiteral("the venue's broker is cut off")
        : !follower.VenueOnline(unit.venue)                  ? QStringLiteral("the venue is offline")
        : !unit.available                                    ? QStringLiteral("offline at the venue")
                                                             : QString();
    QJsonObject json{{QStringLiteral("name"), unit.name},
                     {QStringLiteral("venue"), unit.venue},
                     {QStringLiteral("id"), id},
                     {QStringLiteral("state"), unit.shownOnline ? QStringLiteral("online") : QStringLiteral("offline")},
                     {QStringLiteral("since"), unit.since.toString(Qt::ISODate)},
                     {QStringLiteral("drift"), state.drift >= 0 ? QJsonValue(state.drift) : QJsonValue()},
                     {QStringLiteral("model"), ModelJson(state.model)},
                     {QStringLiteral("error"), error.isEmpty() ? QJsonValue() : QJsonValue(error)},
                     {QStringLiteral("golden"), false},
                     {QStringLiteral("live"), LiveJson(state)},
                     {QStringLiteral("scene"), SceneJson(state)},
                     {QStringLiteral("cap"), CapJson(state.cap)},
                     {QStringLiteral("session"), RoomSessionJson(state.session)}};
    // Open alerts are added only for admins, which is why admins have their own cached listing.
    if (admin)
        json.insert(QStringLiteral("alerts"), follower.OpenAlertsOn(id));
    return json;
}

void ChainApi::ListUnits(const Account &account, const Answer &answer)
{
    const bool admin = account.role == Role::Admin;
    QByteArray &kept = unitsAnswer[admin];
    // Built once per role and reused until a unit change clears it, so repeated listings do no
    // JSON work.
    if (kept.isEmpty()) {
        QJsonArray list;
        for (const QString &id : follower.Ids())
            list.append(UnitJson(id, admin));
        kept = Compact({{QStringLiteral("units"), list}});
    }
    answer->Bytes(200, kept, QByteArrayLiteral("application/json"));
}

void ChainApi::Audit(const QHttpServerRequest &request, const Answer &answer)
{
    const QUrlQuery query = FormQuery(request);
    // A given limit is clamped to 1..1000, otherwise 200; "5000" gives 1000, and a non-number
    // reads as 0 and gives 1.
    const int limit = query.hasQueryItem(QStringLiteral("limit"))
        ? std::clamp(query.queryItemValue(QStringLiteral("limit")).toInt(), 1, 1000) : 200;
    QJsonArray entries;
    for (const QJsonObject &entry : follower.Audit(limit, query.queryItemValue(QStringLiteral("unit"), QUrl::FullyDecoded),
                                                   query.queryItemValue(QStringLiteral("venue"), QUrl::FullyDecoded),
                                                   query.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded)))
        entries.append(entry);
    answer->Json(200, {{QStringLiteral("entries"), entries}});
}

void ChainApi::Alerts(const Answer &answer)
{
    QList<QJsonObject> open = follower.OpenAlerts();
    // Open alerts are ordered by their since text, greatest first; recent alerts keep the
    // follower's order.
    std::sort(open.begin(), open.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a[QStringLiteral("since")].toString() > b[QStringLiteral("since")].toString();
    });
    QJsonArray openList, recentList;
    for (const QJsonObject &alert : open)
        openList.append(alert);
    for (const QJsonObject &alert : follower.RecentAlerts())
        recentList.append(alert);
    answer->Json(200, {{QStringLiteral("open"), openList}, {QStringLiteral("recent"), recentList}});
}

bool ChainApi::Asked(const QHttpServerRequest &request, const Account &account, const QString &unit, const QString &what,
                     const Answer &answer)
{
    // The asked entry is written before any command leaves, so a change never reaches a venue
    // unlogged; if the log cannot be written the request is refused with the log's fault.
    if (audit.Append({{QStringLiteral("user"), account.name},
                      {QStringLiteral("address"), request.remoteAddress().toString()},
                      {QStringLiteral("unit"), unit},
                      {QStringLiteral("setting"), what},
                      {QStringLiteral("result"), QStringLiteral("asked")}}))
        return true;
    answer->Error(ErrorCode::AuditUnwritable, {audit.Fault()});
    return false;
}

// The venue applies the change with its own MQTT role and caps, and its answer is this one.
void ChainApi::SetSettings(const QHttpServerRequest &request, const Account &account, const QString &id,
                           const Answer &answer)
{
    // The room wrapper only checks that the unit exists; a setting change also needs an admin.
    if (!Admin(account, answer))
        return;
    const ChainFollower::Unit &unit = *follower.Find(id);
    const QJsonDocument body = QJsonDocument::fromJson(request.body());
    // The body must be a non-empty JSON object that fits in one MQTT payload.
    if (!body.isObject() || body.object().isEmpty() || request.body().size() > MqttClient::MostPayloadBytes)
        return answer->Error(ErrorCode::SettingsExpected);
    if (!follower.VenueOnline(unit.venue))
        return answer->Json(409, Offline(unit.venue));
    // The setting names, two keys a and b giving "a, b", stand for the change in both audit
    // entries.
    const QString what = body.object().keys().join(QStringLiteral(", "));
    if (!Asked(request, account, id, what, answer))
        return;
    // Copied by value because the callback runs after this call has returned.
    const QString user = account.name, address = request.remoteAddress().toString(), venue = unit.venue;
    const bool sent = follower.Command(venue, unit.name + QStringLiteral("/set"), body.object(),
                                       [this, answer, user, address, id, what, venue](const std::optional<QJsonObject> &reply) {
        // A missing reply becomes the NoAnswer error, so both paths yield an HTTP status and body
        // for the audit entry and the answer.
        const auto [status, json] = reply ? Unwrapped(*reply) : Unwrapped(NoAnswer(venue));
        audit.Append({{QStringLiteral("user"), user}, {QStringLiteral("address"), address}, {QStringLiteral("unit"), id},
                      {QStringLiteral("setting"), what},
                      {QStringLiteral("result"), reply ? QStringLiteral("answered") : QStringLiteral("no-answer")},
                      {QStringLiteral("status"), status}});
        answer->Json(status, json);
    });
    // Only a command the follower did not take is refused here; the asked entry is already
    // written.
    if (!sent)
        answer->Error(ErrorCode::TooManyCommands);
}

// {"units": ["venue1/room7"]} or {"venues": ["venue1"]}: each venue recalls the scene on
// its own units, and the results are gathered by room.
void ChainApi::RecallScene(const QHttpServerRequest &request, const Account &account, const QString &scene,
                           const Answer &answer)
{
    // The scene becomes an MQTT topic level, so "/" and the wildcards "+" and "#" cannot be part
    // of its name.
    if (scene.isEmpty() || scene.contains(QLatin1Char('/')) || scene.contains(QLatin1Char('+')) || scene.contains(QLatin1Char('#')))
        return answer->Error(ErrorCode::NoSuchScene, {scene});
    // An unreadable body gives an empty object, which ends in VenuesOrUnitsExpected below.
    const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
    QMap<QString, QStringList> rooms;  // by venue; empty: every unit of the scene
    QStringList targets;
    for (const QJsonValue &venue : body[QStringLiteral("venues")].toArray()) {
        if (!follower.KnowsVenue(venue.toString()))
            return answer->Error(ErrorCode::NoSuchVenue, {venue.toString()});
        // operator[] creates the venue's entry; its empty list asks that venue for every unit of
        // the scene.
        rooms[venue.toString()].clear();
        targets << venue.toString();
    }
    for (const QJsonValue &id : body[QStringLiteral("units")].toArray()) {
        const ChainFollower::Unit *unit = follower.Find(id.toString());
        if (!unit)
            return answer->Error(ErrorCode::NoSuchRoom, {id.toString()});
        // Venues are read first, so a unit of a venue already named whole adds nothing: venues
        // ["venue1"] with units ["venue1/room7", "venue2/room3"] gives venue1 an empty list and
        // venue2 the name of room3's unit.
        if (!targets.contains(unit->venue))
            rooms[unit->venue] << unit->name;
        targets << id.toString();
    }
    if (rooms.isEmpty())
        return answer->Error(ErrorCode::VenuesOrUnitsExpected);
    const QString what = QStringLiteral("recall-scene ") + scene;
    if (!Asked(request, account, targets.join(QStringLiteral(", ")), what, answer))
        return;
    struct Gathered
    {
        // Counts venues still to answer; the reply goes out when it reaches zero.
        int left = 0;
        QJsonObject results;
    };
    // Shared so the state outlives this call and is reached by every venue's callback.
    auto gathered = std::make_shared<Gathered>();
    gathered->left = int(rooms.size());
    const QString user = account.name, address = request.remoteAddress().toString(), all = targets.join(QStringLiteral(", "));
    const auto add = [this, gathered, answer, user, address, all, what](const QString &venue, const QJsonObject &reply) {
        const QJsonObject results = reply[QStringLiteral("results")].toObject();
        // A venue reply without per-unit results is an error for the whole venue and is kept under
        // the venue's own name.
        if (results.isEmpty())
            gathered->results.insert(venue, reply);
        for (auto it = results.begin(); it != results.end(); ++it)
            gathered->results.insert(venue + QLatin1Char('/') + it.key(), it.value());
        if (--gathered->left > 0)
            return;
        // The final answer is 200 whatever each venue said; failures are carried inside results.
        audit.Append({{QStringLiteral("user"), user}, {QStringLiteral("address"), address}, {QStringLiteral("unit"), all},
                      {QStringLiteral("setting"), what}, {QStringLiteral("result"), QStringLiteral("answered")}});
        answer->Json(200, {{QStringLiteral("results"), gathered->results}});
    };
    for (auto it = rooms.cbegin(); it != rooms.cend(); ++it) {
        const QString venue = it.key();
        QJsonObject payload;
        if (!it->isEmpty())
            payload.insert(QStringLiteral("units"), QJsonArray::fromStringList(*it));
        if (!follower.VenueOnline(venue)) {
            // An offline venue counts as answered at once, so if every venue is offline the reply
            // is sent before the loop ends.
            add(venue, Offline(venue));
        } else if (!follower.Command(venue, QStringLiteral("scenes/%1/recall").arg(scene), payload,
                                     [add, venue](const std::optional<QJsonObject> &reply) {
                                         // The venue's reply keeps its status inside the body,
                                         // unlike SetSettings, which turns that status into the
                                         // HTTP one.
                                         QJsonObject json = reply.value_or(NoAnswer(venue));
                                         json.remove(QStringLiteral("request"));
                                         add(venue, json);
                                     })) {
            // A venue whose command was not taken counts as answered with this error, so the
            // gather still completes.
            add(venue, WithStatus(ErrorCode::TooManyCommandsWait, {}));
        }
    }
}
