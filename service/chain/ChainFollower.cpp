/*
 * Follows the chain's venues over MQTT. Message splits each bridged topic into a venue and what it
 * says. Heard checks the payload, admits the venue and routes it to Status, Alert, State or the
 * account's audit log, each charged to the venue's sender (the first level of its name) against
 * per-account bounds. Show works out whether a room is online from its availability and its
 * venue's reach, and emits UnitChanged. Command publishes with a fresh request id and keeps it
 * pending until Answer or its timer, whichever comes first, removes it and calls its callback.
 */
#include "ChainFollower.h"

#include "UnitName.h"

#include <QJsonDocument>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>
#include <cstdio>

namespace {

// Only a payload that parses as a JSON object gives a value; arrays, scalars and malformed text
// give nothing.
std::optional<QJsonObject> JsonObject(const QByteArray &payload)
{
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

// The venue may itself hold slashes: "chain/venue1" and "lobby" give "chain/venue1/lobby".
QString IdOf(const QString &venue, const QString &unit)
{
    return venue + QLatin1Char('/') + unit;
}

} // namespace

ChainFollower::ChainFollower(const ChainConfig &config, QObject *parent)
    : QObject(parent), config(config), client(config.broker)
{
    connect(&client, &MqttClient::Connected, this, &ChainFollower::Connected);
    connect(&client, &MqttClient::Message, this, &ChainFollower::Message);
}

bool ChainFollower::Start(QString *error)
{
    // A session the broker keeps: what venues say while this service restarts waits for it.
    const QString id = config.broker.clientId.isEmpty() ? QStringLiteral("quorind-chain-") + QSysInfo::machineHostName()
                                                        : config.broker.clientId;
    // The fallback id is built from the host name, not made at random, so that a restart on the
    // same machine asks for the same kept session.
    return client.Start({id, false, std::nullopt}, error);
}

void ChainFollower::Connected()
{
    // Subscribing on every Connected, not once in Start, subscribes again after each reconnect as
    // well as after the first connect.
    for (const QString &filter : std::as_const(config.prefixes))
        client.Subscribe(filter);
}

QStringList ChainFollower::Ids() const
{
    // Sorting puts each venue's rooms together, since every id begins with its venue and a slash.
    QStringList ids = units.keys();
    ids.sort();
    return ids;
}

// PREFIX/status, PREFIX/alerts, PREFIX/UNIT/(availability|state|audit|result) and
// PREFIX/scenes/NAME/result, where PREFIX is FILTER/VENUE (a venue may have several levels),
// and the bridge's notification FILTER/bridges/VENUE.
void ChainFollower::Message(const QString &topic, const QByteArray &payload)
{
    for (const QString &filter : std::as_const(config.prefixes)) {
        // Drops the filter's last character: "quorin/#" gives "quorin/", so
        // "quorin/venue1/lobby/state" leaves rest ["venue1", "lobby", "state"]; only the first
        // filter that matches handles the topic.
        const QString base = filter.chopped(1);
        if (!topic.startsWith(base))
            continue;
        const QStringList rest = topic.mid(base.size()).split(QLatin1Char('/'));
        // An empty level, as in "a//b" or a trailing slash, drops the whole message.
        if (rest.size() < 2 || rest.contains(QString()) || topic.size() > MostTopicChars)
            return;
        // Outside the venue's prefix, lest the venue's broker send its own retained copy back.
        if (rest.first() == QLatin1String("bridges")) {
            // "quorin/bridges/venue1" gives venue "venue1" and prefix "quorin/venue1".
            const QString venue = rest.mid(1).join(QLatin1Char('/'));
            return Heard(venue, base + venue, {QStringLiteral("bridge")}, payload);
        }
        const QString &last = rest.last();
        // Results go to Answer and never through Heard, so a result alone makes no venue known.
        if (last == QLatin1String("result"))
            return Answer(topic, payload);
        static const QStringList heard{QStringLiteral("status"), QStringLiteral("alerts"), QStringLiteral("availability"),
                                       QStringLiteral("state"), QStringLiteral("audit")};
        // Commands, this service's own among them, and whatever else is not a venue's to say.
        if (!heard.contains(last))
            return;
        // status and alerts sit right under the venue; room messages sit one level below it.
        // ["venue1", "lobby", "state"] gives 1 level, venue "venue1", rest ["lobby", "state"];
        // ["venue1", "state"] gives 0 and is dropped.
        const int venueLevels = last == QLatin1String("status") || last == QLatin1String("alerts") ? rest.size() - 1
                                                                                                  : rest.size() - 2;
        if (venueLevels < 1)
            return;
        const QString venue = rest.mid(0, venueLevels).join(QLatin1Char('/'));
        return Heard(venue, base + venue, rest.mid(venueLevels), payload);
    }
}

// Only what a venue says in the expected form makes a venue or a room known here.
std::optional<QJsonObject> ChainFollower::Expected(const QString &what, const QByteArray &payload)
{
    static const QHash<QString, QList<QByteArray>> words{{QStringLiteral("status"), {"online", "offline"}},
                                                         {QStringLiteral("availability"), {"online", "offline"}},
                                                         {QStringLiteral("bridge"), {"1", "0"}}};
    // For these kinds only the listed words pass, and they give an empty object; every other kind
    // must be a JSON object of at most MostEntryBytes.
    if (words.contains(what))
        return words[what].contains(payload) ? std::optional(QJsonObject()) : std::nullopt;
    if (payload.size() > MostEntryBytes)
        return std::nullopt;
    return JsonObject(payload);
}

void ChainFollower::Heard(const QString &venue, const QString &prefix, const QStringList &rest, const QByteArray &payload)
{
    const QString &what = rest.last();
    std::optional<QJsonObject> json = Expected(what, payload);
    // Retained messages come in any order: a room may be heard of before its venue's status.
    if (!json || !Know(venue, prefix))
        return;
    if (what == QLatin1String("status") || what == QLatin1String("bridge"))
        return Status(venue, what, payload);
    if (what == QLatin1String("alerts"))
        return Alert(venue, *json, payload.size());
    // rest.first() is the room's name; UnitOf refuses a bad name, or a new room past the account's
    // bound.
    Unit *unit = UnitOf(venue, rest.first());
    if (!unit)
        return;
    const QString id = IdOf(venue, unit->name);
    if (what == QLatin1String("availability")) {
        unit->available = payload == "online";
        Show(id);
    } else if (what == QLatin1String("state")) {
        State(*unit, *json, payload.size());
    } else {
        // insert replaces any venue or id the payload carried with the ones taken from the topic.
        json->insert(QStringLiteral("venue"), venue);
        json->insert(QStringLiteral("id"), id);
        // The venue's message says when it was done only if the venue wrote it in.
        if (!json->contains(QStringLiteral("time")))
            json->insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        // heardOrder counts across all accounts, so ChainLog::Newest can merge the logs into one
        // order.
        senders[SenderOf(venue)].audit.Add(++heardOrder, *json, payload.size());
        // The audit log keeps every entry; only the history signal is held to the hourly
        // allowance.
        if (WithinHistoryAllowance(venue))
            emit Audited(venue, unit->name, *json);
    }
}

bool ChainFollower::WithinHistoryAllowance(const QString &venue)
{
    Sender &sender = senders[SenderOf(venue)];
    const qint64 hour = QDateTime::currentSecsSinceEpoch() / 3600;
    if (sender.historyHour != hour) {
        sender.historyHour = hour;
        sender.historyRows = 0;
    }
    // This is true only on the first call past the allowance, because historyRows keeps growing:
    // the 6001st call of an hour prints and returns false, and later calls only return false.
    if (sender.historyRows == MostHistoryPerAccountHour)
        std::fprintf(stderr, "quorind: %s sends more changes than the head office records this hour; the rest is not recorded\n",
                     qPrintable(SenderOf(venue)));
    return ++sender.historyRows <= MostHistoryPerAccountHour;
}

// Whether the venue is known, or now is, within its account's and the chain's bounds.
bool ChainFollower::Know(const QString &venue, const QString &prefix)
{
    if (venues.contains(venue))
        return true;
    Sender &sender = senders[SenderOf(venue)];
    // Known venues never reach this check; a new one needs room both chain-wide and in its
    // account.
    if (venues.size() >= MostVenues || sender.venues >= MostVenuesPerAccount) {
        // operator[] has just made this entry; an account that holds no venue holds nothing else
        // here, so refusing it leaves no trace.
        if (sender.venues == 0)
            senders.remove(SenderOf(venue));
        return false;
    }
    ++sender.venues;
    // A new venue starts offline and bridged, so its rooms show offline until its quorind says
    // online.
    venues[venue].prefix = prefix;
    return true;
}

// The venue's quorind says online or offline (its last will); the venue broker's bridge 1 or 0
// (the will it left with this broker, given when the bridge is cut).
void ChainFollower::Status(const QString &venue, const QString &what, const QByteArray &payload)
{
    Venue &v = venues[venue];
    (what == QLatin1String("status") ? v.online : v.bridged) = payload == "online" || payload == "1";
    // Every room of the venue is shown again, since its venue's reach may have changed; this scans
    // every room of the chain.
    for (auto it = units.cbegin(); it != units.cend(); ++it)
        if (it->venue == venue)
            Show(it.key());
}

// A state that would take its account past its bytes is dropped: the room keeps the one before.
void ChainFollower::State(Unit &unit, const QJsonObject &state, qsizetype bytes)
{
    Sender &sender = senders[SenderOf(unit.venue)];
    // Only the change in this room's size counts: an account at 256000 bytes replacing a 1000-byte
    // state with a 4000-byte one reaches 259000, within 262144, so the new state is kept.
    if (sender.stateBytes - unit.stateBytes + bytes > MostStateBytesPerAccount)
        return;
    sender.stateBytes += bytes - unit.stateBytes;
    unit.stateBytes = bytes;
    unit.state = FromStateMessage(state);
    Show(IdOf(unit.venue, unit.name));
}

ChainFollower::Unit *ChainFollower::UnitOf(const QString &venue, const QString &name)
{
    const QString id = IdOf(venue, name);
    if (units.contains(id))
        return &units[id];
    Sender &sender = senders[SenderOf(venue)];
    // MQTT wildcards are refused in a name, as well as whatever UnitNameFault reports.
    if (!UnitNameFault(name).isEmpty() || name.contains(QLatin1Char('+')) || name.contains(QLatin1Char('#'))
        || sender.units >= MostUnitsPerAccount)
        return nullptr;
    ++sender.units;
    Unit &unit = units[id];
    unit.venue = venue;
    unit.name = name;
    unit.since = QDateTime::currentDateTimeUtc();
    return &unit;
}

void ChainFollower::Show(const QString &id)
{
    Unit &unit = units[id];
    // A venue not in the map reads as a default Venue, which is not reached, so its rooms show
    // offline.
    const bool online = unit.available && venues.value(unit.venue).Reached();
    // since moves only when the shown state flips, but UnitChanged is emitted on every call, so
    // changes of state are reported as well.
    if (online != unit.shownOnline) {
        unit.shownOnline = online;
        unit.since = QDateTime::currentDateTimeUtc();
    }
    emit UnitChanged(id);
}

// One message for each alert as it begins and as it ends.
void ChainFollower::Alert(const QString &venue, QJsonObject alert, qsizetype bytes)
{
    if (!alert.contains(QStringLiteral("id")))
        return;
    alert.insert(QStringLiteral("venue"), venue);
    // Keyed per venue, so two venues may use the same alert id; toVariant().toString() makes a
    // number 7 and the string "7" one key.
    const QString key = venue + QLatin1Char('\n') + alert.value(QStringLiteral("id")).toVariant().toString();
    const QString unit = alert.value(QStringLiteral("unit")).toString();
    const QString id = unit.isEmpty() ? QString() : IdOf(venue, unit);
    const QString state = alert.value(QStringLiteral("state")).toString();
    Sender &sender = senders[SenderOf(venue)];
    // A repeated begun, or one past the account's count or byte bound, is ignored.
    if (state == QLatin1String("begun") && !openAlerts.contains(key) && sender.openAlerts < MostOpenAlertsPerAccount
        && sender.alertBytes + bytes <= MostAlertBytesPerAccount) {
        openAlerts.insert(key, {alert, bytes});
        ++sender.openAlerts;
        sender.alertBytes += bytes;
        if (!id.isEmpty())
            ++alertsOn[id];
    } else if (state == QLatin1String("ended") && openAlerts.contains(key)) {
        // The bytes of the begun message are given back; the ended message is kept in the recent
        // log with its own size.
        const OpenAlert ended = openAlerts.take(key);
        --sender.openAlerts;
        sender.alertBytes -= ended.bytes;
        if (!id.isEmpty() && --alertsOn[id] <= 0)
            alertsOn.remove(id);
        sender.recentAlerts.Add(++heardOrder, alert, bytes);
    } else {
        // Other states, an ended alert never begun, and a refused begun change nothing and emit
        // nothing.
        return;
    }
    // An alert with no unit has an empty id, which no room has, so it emits nothing; so does one
    // naming an unknown room.
    if (units.contains(id))
        emit UnitChanged(id);
}

QList<QJsonObject> ChainFollower::OpenAlerts() const
{
    QList<QJsonObject> open;
    // In the hash's order, which follows neither time nor venue.
    open.reserve(openAlerts.size());
    for (const OpenAlert &alert : openAlerts)
        open.append(alert.alert);
    return open;
}

QList<QJsonObject> ChainFollower::RecentAlerts() const
{
    QList<const ChainLog *> logs;
    for (const Sender &sender : senders)
        logs.append(&sender.recentAlerts);
    return ChainLog::Newest(logs, MostRecentAlerts, [](const QJsonObject &) { return true; });
}

QList<QJsonObject> ChainFollower::Audit(int limit, const QString &id, const QString &venue, const QString &user) const
{
    QList<const ChainLog *> logs;
    for (const Sender &sender : senders)
        logs.append(&sender.audit);
    // An empty id, venue or user matches every entry.
    return ChainLog::Newest(logs, limit, [&](const QJsonObject &entry) {
        return (id.isEmpty() || entry[QStringLiteral("id")].toString() == id)
            && (venue.isEmpty() || entry[QStringLiteral("venue")].toString() == venue)
            && (user.isEmpty() || entry[QStringLiteral("user")].toString() == user);
    });
}

bool ChainFollower::Command(const QString &venue, const QString &tail, QJsonObject payload, Answered answered)
{
    // An unknown venue is refused as well as a full queue.
    if (pending.size() >= MostPending || !venues.contains(venue))
        return false;
    const QString request = QUuid::createUuid().toString(QUuid::WithoutBraces);
    payload.insert(QStringLiteral("request"), request);
    // The deadline is 3000 ms from now while the timer waits 5000 ms.
    payload.insert(QStringLiteral("deadline"),
                   QDateTime::currentDateTimeUtc().addMSecs(DeadlineMs).toString(Qt::ISODateWithMs));
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, request] {
        // Removes the request and hands the callback nothing; deleteLater, since this runs inside
        // the timer's own signal.
        const Pending gone = pending.take(request);
        gone.timer->deleteLater();
        gone.answered(std::nullopt);
    });
    // Prefix "quorin/venue1" and tail "lobby/settings" give "quorin/venue1/lobby/settings",
    // answered on "quorin/venue1/lobby/result".
    const QString topic = venues[venue].prefix + QLatin1Char('/') + tail;
    pending.insert(request, {topic.section(QLatin1Char('/'), 0, -2) + QStringLiteral("/result"), std::move(answered), timer});
    timer->start(AnswerMs);
    // Published only after the request is pending, so an answer that comes back at once finds it.
    client.Publish(topic, QJsonDocument(payload).toJson(QJsonDocument::Compact), false);
    return true;
}

// Only the result topic of the command's own room or scene at its own venue may answer it.
void ChainFollower::Answer(const QString &topic, const QByteArray &payload)
{
    const std::optional<QJsonObject> answer = JsonObject(payload);
    const QString request = answer ? answer->value(QStringLiteral("request")).toString() : QString();
    const auto it = pending.constFind(request);
    // The answer must come on the stored result topic, so another room or venue echoing the same
    // id is ignored.
    if (request.isEmpty() || it == pending.cend() || it->resultTopic != topic)
        return;
    const Pending done = pending.take(request);
    // Deleting the timer also stops it, so the timeout cannot fire for a request already answered.
    delete done.timer;
    done.answered(*answer);
}
