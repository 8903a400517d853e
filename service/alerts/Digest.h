#pragma once

#include "ScheduleTimes.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

class Alerts;
class HistoryStore;
class ReloadableConfigStore;
struct ServiceConfig;

// Each morning at digest=, one message on the alert channels: per room, what changed since
// the last digest and by whom; none when nothing changed. Its moment is kept in
// STATE/last-digest whether or not anything was sent, so a restart never makes it again.
// One missed while the service was down is made at its start when that is within
// LateHours of its time; a later start leaves its changes to the next digest.
class Digest : public QObject
{
    Q_OBJECT

public:
    static constexpr int LateHours = 4;

    Digest(const ServiceConfig &config, const HistoryStore &history, const ReloadableConfigStore &reloadable,
           Alerts &alerts, QObject *parent = nullptr);

    // Reads the last digest's moment, makes a missed one, and keeps time from then on.
    void Start();
    // The moment of the last digest; invalid before the first.
    QDateTime Last() const { return last; }

private:
    void Tick();
    void Make(const QDateTime &since, const QDateTime &until);
    void Keep(const QDateTime &moment);

    const ServiceConfig &config;
    const HistoryStore &history;
    const ReloadableConfigStore &reloadable;
    Alerts &alerts;
    const QString path;
    const ScheduleTimes times;  // one a day at digest=; none with digest=off
    QDateTime last;
    QTimer ticker;
};
