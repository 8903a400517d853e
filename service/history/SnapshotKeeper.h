#pragma once

#include "HistoryStore.h"

#include <QObject>
#include <QDateTime>
#include <QTimer>

class ChangeCore;
class UnitFleet;
struct ServiceConfig;

// Takes each room's snapshots: the whole unit read at each connection, after each restore,
// every night (then thinned by age), and the approved file, kept.
class SnapshotKeeper : public QObject
{
    Q_OBJECT

public:
    SnapshotKeeper(HistoryStore &store, ChangeCore &core, UnitFleet &fleet, const ServiceConfig &config,
                   QObject *parent = nullptr);

    // The approved files kept (each once, until it changes) and the night's snapshot planned.
    void Start();
    // Every room's held settings kept as of now, then the snapshots thinned at now.
    void Nightly();

private:
    void Take(const QString &room, const QString &reason, const SettingsSnapshot &settings, bool kept = false);
    // Looked at every second, so that a clock set forward or back is followed at once.
    void Tick();
    QDateTime NextNight(const QDateTime &now) const;

    HistoryStore &store;
    UnitFleet &fleet;
    const ServiceConfig &config;
    QTimer ticker;
    QDateTime nextNight;
};
