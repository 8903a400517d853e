#pragma once

#include "ChainLog.h"
#include "MqttClient.h"
#include "ServiceConfig.h"
#include "StateMessage.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <functional>
#include <optional>

class QTimer;

// What a head office knows of its venues, as their brokers bridge it here: each venue's
// status and bridge, each room's availability and state, the chain's recent audit, the alerts begun
// and not yet ended. A command goes to a venue as the venue's own message, carrying a
// request id that the venue's answer echoes and a deadline past which the venue drops it.
// Everything heard is a venue's word: sizes are bounded, anything but the expected JSON is
// dropped, and each venue's broker account, which writes below one first level (quorin/venue1/#),
// is held within bounds of its own, shared by every venue it names below that level.
class ChainFollower : public QObject
{
    Q_OBJECT

public:
    static constexpr int MostTopicChars = 512;
    static constexpr int MostEntryBytes = 4096;  // an audit line, an alert or a room's state
    static constexpr int MostVenues = 1000;
    static constexpr int MostVenuesPerAccount = 16;
    static constexpr int MostUnitsPerAccount = 256;
    static constexpr qsizetype MostStateBytesPerAccount = 256 * 1024;
    static constexpr int MostOpenAlertsPerAccount = 256;
    static constexpr qsizetype MostAlertBytesPerAccount = 128 * 1024;
    static constexpr int MostAuditPerAccount = 1000;
    static constexpr qsizetype MostAuditBytesPerAccount = 256 * 1024;
    static constexpr int MostRecentPerAccount = 50;
    static constexpr qsizetype MostRecentBytesPerAccount = 32 * 1024;
    static constexpr int MostRecentAlerts = 500;
    // What a venue's broker account may add to the chain's history in an hour: many times a
    // busy venue's changes, and a bound on the disk a flood could fill.
    static constexpr int MostHistoryPerAccountHour = 6000;
    static constexpr int MostPending = 256;
    static constexpr int AnswerMs = 5000;
    // Short of AnswerMs by the time the venue's answer may take to come back.
    static constexpr int DeadlineMs = 3000;

    struct Venue
    {
        QString prefix;
        bool online = false;   // its quorind's status
        bool bridged = true;   // its broker's bridge to this one, as the bridge's notification says
        bool Reached() const { return online && bridged; }
    };
    struct Unit
    {
        QString venue, name;
        bool available = false;  // as the venue says; shown online only while the venue is too
        bool shownOnline = false;
        QDateTime since;         // when it was last shown going online or offline
        UnitState state;         // as the venue's state message says it
        qsizetype stateBytes = 0;
    };
    // The venue's answer, or nothing when none came within AnswerMs.
    using Answered = std::function<void(const std::optional<QJsonObject> &answer)>;

    explicit ChainFollower(const ChainConfig &config, QObject *parent = nullptr);
    bool Start(QString *error);

    // Every room, by id (VENUE/UNIT), in order.
    QStringList Ids() const;
    const Unit *Find(const QString &id) const
    {
        const auto it = units.constFind(id);
        return it == units.cend() ? nullptr : &*it;
    }
    bool VenueOnline(const QString &venue) const { return venues.value(venue).Reached(); }
    bool VenueBridged(const QString &venue) const { return venues.value(venue).bridged; }
    bool KnowsVenue(const QString &venue) const { return venues.contains(venue); }
    // The newest audit entries first, those of id, venue and user when given.
    QList<QJsonObject> Audit(int limit, const QString &id, const QString &venue, const QString &user) const;
    QList<QJsonObject> OpenAlerts() const;
    // The newest ended alerts first.
    QList<QJsonObject> RecentAlerts() const;
    int OpenAlertsOn(const QString &id) const { return alertsOn.value(id); }

    // Publishes payload with a request id and a deadline on the venue's PREFIX/tail, whose
    // answer is taken from the topic of tail with result for its last level; false when too
    // many commands wait already.
    bool Command(const QString &venue, const QString &tail, QJsonObject payload, Answered answered);

signals:
    void UnitChanged(const QString &id);
    // A room's audit message, as heard, for the history: while its account's hourly allowance lasts.
    void Audited(const QString &venue, const QString &unit, const QJsonObject &entry);

private:
    struct Pending
    {
        QString resultTopic;
        Answered answered;
        QTimer *timer = nullptr;
    };
    // What one venue's broker account has made this service hold.
    struct Sender
    {
        int venues = 0, units = 0, openAlerts = 0;
        qsizetype stateBytes = 0, alertBytes = 0;
        ChainLog audit{MostAuditPerAccount, MostAuditBytesPerAccount};
        ChainLog recentAlerts{MostRecentPerAccount, MostRecentBytesPerAccount};
        qint64 historyHour = -1;  // since the epoch, the hour historyRows counts in
        int historyRows = 0;
    };
    struct OpenAlert
    {
        QJsonObject alert;
        qsizetype bytes = 0;
    };
    void Connected();
    void Message(const QString &topic, const QByteArray &payload);
    void Heard(const QString &venue, const QString &prefix, const QStringList &rest, const QByteArray &payload);
    bool Know(const QString &venue, const QString &prefix);
    void Status(const QString &venue, const QString &what, const QByteArray &payload);
    void State(Unit &unit, const QJsonObject &state, qsizetype bytes);
    void Alert(const QString &venue, QJsonObject alert, qsizetype bytes);
    static std::optional<QJsonObject> Expected(const QString &what, const QByteArray &payload);
    void Answer(const QString &topic, const QByteArray &payload);
    Unit *UnitOf(const QString &venue, const QString &name);
    void Show(const QString &id);
    bool WithinHistoryAllowance(const QString &venue);
    static QString SenderOf(const QString &venue) { return venue.section(QLatin1Char('/'), 0, 0); }

    ChainConfig config;
    MqttClient client;
    QHash<QString, Venue> venues;
    QHash<QString, Sender> senders;          // by the first level of their venues' names
    QHash<QString, Unit> units;              // by id
    QHash<QString, OpenAlert> openAlerts;    // by venue and the alert's id
    QHash<QString, int> alertsOn;            // open alerts by unit id
    quint64 heardOrder = 0;                  // of audit lines and ended alerts, across venues
    QHash<QString, Pending> pending;         // by request id
};
