/*
 * Turns what the rest of the service reports into incident conditions and announces each incident
 * on every configured channel. Units' link and drift, repaired drift, caps the change core writes
 * back, the audit log's writability and the broker's reachability all become calls to
 * Incidents::Set, keyed by a kind and a unit. Incidents decides when an incident begins or ends;
 * its Begun and Ended signals come back through Say, which words the alert, and Tell, which sends
 * it. Start must run before mail can go out, and Watch adds the broker once a bridge exists.
 */
#include "Alerts.h"

#include "AuditLog.h"
#include "ChangeCore.h"
#include "MqttBridge.h"
#include "ServiceConfig.h"
#include "UnitFleet.h"
#include "Webhook.h"

#include <QJsonDocument>
#include <QTimer>

namespace {
// A cap brought back more often than this within the window is fought over, not a slip.
constexpr int CapFightCount = 3;
// Ten minutes, 600000 ms: the sliding window CapEnforced counts returns in.
constexpr qint64 CapWindowMs = 10 * 60 * 1000;

// Words a count of settings with its plural, so 1 gives "1 protected setting" and 3 gives "3
// protected settings".
QString Settings(int count)
{
    return count == 1 ? QStringLiteral("1 protected setting") : QStringLiteral("%1 protected settings").arg(count);
}
} // namespace

Alerts::Alerts(const ServiceConfig &config, UnitFleet &fleet, ChangeCore &core, AuditLog &audit, QObject *parent)
    : QObject(parent), config(config), audit(audit), incidents(config.alerts.offlineAfter, config.alerts.venue, config.alerts.pageUrl)
{
    // Both signals pass the alert to Say with the state word it puts into the JSON and the
    // subject.
    connect(&incidents, &Incidents::Begun, this, [this](const Alert &alert) { Say(alert, QStringLiteral("begun")); });
    connect(&incidents, &Incidents::Ended, this, [this](const Alert &alert) { Say(alert, QStringLiteral("ended")); });
    // Units already offline or drifted when the service starts become conditions now, before any
    // StateChanged arrives.
    for (const QString &unit : fleet.Names())
        UnitChanged(unit, fleet.State(unit));
    // With enforce=true drift is written back at once; it was found all the same.
    connect(&core, &ChangeCore::DriftRepaired, this,
            [this](const QString &name, const QList<SettingDifference> &differences, bool written) {
                // A repaired drift still sets the drift condition holding, so an incident begins
                // at once even though the settings were written back.
                incidents.Set(QStringLiteral("drift"), name, true,
                              QStringLiteral("%1 differed from its approved settings in %2; %3")
                                  .arg(name, Settings(int(differences.size())),
                                       written ? QStringLiteral("they were written back")
                                               : QStringLiteral("writing them back failed")));
            });
    connect(&fleet, &UnitFleet::StateChanged, this, &Alerts::UnitChanged);
    connect(&core, &ChangeCore::Changed, this, [this](const QString &unit, const QJsonObject &entry) {
        // Only a successful entry written by the user "cap" that names its cap counts as a cap
        // brought back.
        if (entry[QStringLiteral("user")] == QLatin1String("cap") && entry.contains(QStringLiteral("cap"))
            && entry[QStringLiteral("result")] == QLatin1String("ok"))
            CapEnforced(unit, entry[QStringLiteral("cap")].toString());
    });
    // The audit condition belongs to the service itself, so its unit is empty; it holds while the
    // log cannot be written.
    this->audit.Watch([this](bool written, const QString &fault) {
        incidents.Set(QStringLiteral("audit"), QString(), !written,
                      QStringLiteral("the audit log cannot be written (%1): every change is refused").arg(fault));
    });
}

Alerts::~Alerts()
{
    // Clears the callback so the audit log never calls into an Alerts that no longer exists.
    audit.Watch({});
}

bool Alerts::Start(QString *error)
{
    // With no webhook configured none is made, and Tell skips that channel.
    if (!config.alerts.webhook.isEmpty())
        webhook = std::make_unique<Webhook>(config.alerts.webhook);
    // Without SMTP there is nothing to start. Otherwise the mailer reads its password and starts
    // its thread, and a failure fills error.
    return config.alerts.smtp.isEmpty() || mailer.Start(config.alerts, error);
}

void Alerts::Watch(MqttBridge &mqtt)
{
    // From here on Tell also publishes to this bridge.
    bridge = &mqtt;
    const QString text = QStringLiteral("the MQTT broker %1:%2 cannot be reached").arg(config.mqtt.host).arg(config.mqtt.port);
    // Unreachable until it is first reached.
    incidents.Set(QStringLiteral("broker"), QString(), true, text);
    // The text is captured by value, so both states of the broker condition name the same host and
    // port.
    connect(bridge, &MqttBridge::BrokerChanged, this, [this, text](bool reachable) {
        incidents.Set(QStringLiteral("broker"), QString(), !reachable, text);
    });
}

// The offline condition takes state.since, so offline-after counts from when the unit went offline
// rather than from this call.
void Alerts::UnitChanged(const QString &unit, const UnitState &state)
{
    incidents.Set(QStringLiteral("offline"), unit, state.link == UnitState::Link::Offline,
                  QStringLiteral("%1 is offline: %2").arg(unit, state.error), state.since);
    // A negative drift leaves the drift condition as it was; 0 clears it and a positive count sets
    // it.
    if (state.drift >= 0)
        incidents.Set(QStringLiteral("drift"), unit, state.drift > 0,
                      QStringLiteral("%1 differs from its approved settings in %2").arg(unit, Settings(state.drift)));
}

// Keeps a sliding window of times per unit. With returns at minutes 0, 2, 5 and 8, the list holds
// 4 entries, more than CapFightCount, so the condition holds.
void Alerts::CapEnforced(const QString &unit, const QString &cap)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<qint64> &times = capTimes[unit];
    times.append(now);
    // The entry just added is never removed, since now minus now is 0.
    times.removeIf([now](qint64 t) { return now - t >= CapWindowMs; });
    incidents.Set(QStringLiteral("cap-fought"), unit, times.size() > CapFightCount,
                  QStringLiteral("the cap %1 was brought back on %2 %3 times within 10 minutes: someone works the panel against it")
                      .arg(cap, unit).arg(times.size()));
    // Counted again once the oldest has left the window.
    QTimer::singleShot(CapWindowMs + 10, this, [this, unit] {
        QList<qint64> &times = capTimes[unit];
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        times.removeIf([now](qint64 t) { return now - t >= CapWindowMs; });
        // This check can only clear the condition; setting it again takes a new cap enforcement.
        if (times.size() <= CapFightCount)
            incidents.Set(QStringLiteral("cap-fought"), unit, false, {});
    });
}

// Places the alert at the venue, or at venue/unit. A begun offline alert gets the subject
// "[Venue/Room] alert: text", and an ended one "over" in its place.
void Alerts::Say(const Alert &alert, const QString &state)
{
    const QString where = alert.unit.isEmpty() ? alert.venue : alert.venue + QLatin1Char('/') + alert.unit;
    const QString time = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QString body = QStringLiteral("%1\n\nVenue: %2\nRoom: %3\nWhat: %4\nSince: %5\n")
                       .arg(alert.text, alert.venue, alert.unit.isEmpty() ? QStringLiteral("-") : alert.unit, alert.kind,
                            alert.since.toLocalTime().toString(time));
    // Only an ended alert has a valid end time; an open one leaves the line out.
    if (alert.ended.isValid())
        body += QStringLiteral("Ended: %1\n").arg(alert.ended.toLocalTime().toString(time));
    body += QStringLiteral("Page: %1\n").arg(alert.link);
    Tell(alert.Json(state),
         QStringLiteral("[%1] %2: %3").arg(where, state == QLatin1String("begun") ? QStringLiteral("alert") : QStringLiteral("over"),
                                           alert.text),
         body);
}

// Sends the same compact JSON bytes to the webhook and to MQTT. Mail goes only with SMTP
// configured, the only case in which Start starts the mailer.
void Alerts::Tell(const QJsonObject &json, const QString &subject, const QString &body)
{
    const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Compact);
    if (webhook)
        webhook->Post(bytes);
    if (bridge)
        bridge->PublishAlert(bytes);
    if (!config.alerts.smtp.isEmpty())
        mailer.Send(subject, body);
}
