/*
 * Writes snapshots to the history store from three triggers: the fleet's read at each connection,
 * the change core's restore signal, and a one-second ticker that runs Nightly once the planned
 * moment passes. Start must be called to store the approved files, plan the first night and start
 * the ticker. Until then, only connection and restore snapshots are taken.
 */
#include "SnapshotKeeper.h"

#include "ChangeCore.h"
#include "ServiceConfig.h"
#include "UnitFleet.h"

SnapshotKeeper::SnapshotKeeper(HistoryStore &store, ChangeCore &core, UnitFleet &fleet, const ServiceConfig &config,
                               QObject *parent)
    : QObject(parent), store(store), fleet(fleet), config(config)
{
    connect(&fleet, &UnitFleet::ReadAtConnection, this,
            [this](const QString &room, const SettingsSnapshot &settings) { Take(room, QStringLiteral("connect"), settings); });
    connect(&core, &ChangeCore::Restored, this,
            [this](const QString &room, const SettingsSnapshot &settings) { Take(room, QStringLiteral("restore"), settings); });
    ticker.setInterval(1000);
    connect(&ticker, &QTimer::timeout, this, &SnapshotKeeper::Tick);
}

void SnapshotKeeper::Start()
{
    for (const QString &room : fleet.Names()) {
        const std::optional<SettingsSnapshot> &golden = fleet.Worker(room)->Golden();
        // A kept approved snapshot is taken only when the golden settings differ from the latest
        // approved one the store returns, so restarting with an unchanged file adds none.
        const std::optional<Snapshot> last = golden ? store.Latest(room, {}, QStringLiteral("approved")) : std::nullopt;
        if (golden && (!last || last->settings != *golden))
            Take(room, QStringLiteral("approved"), *golden, true);
    }
    nextNight = NextNight(QDateTime::currentDateTime());
    ticker.start();
}

void SnapshotKeeper::Nightly()
{
    for (const QString &room : fleet.Names())
        if (const std::optional<SettingsSnapshot> held = fleet.Worker(room)->HeldNow())
            Take(room, QStringLiteral("nightly"), *held);
    store.Thin(QDateTime::currentDateTime(), config.retention);
}

void SnapshotKeeper::Take(const QString &room, const QString &reason, const SettingsSnapshot &settings, bool kept)
{
    store.Keep({QDateTime::currentDateTime(), room, {}, reason, kept, settings});
}

void SnapshotKeeper::Tick()
{
    const QDateTime now = QDateTime::currentDateTime();
    if (now >= nextNight)
        Nightly();
    // Replans after each run, and also when the plan lies more than a day ahead, as after the
    // clock was set back; a clock set forward simply passes nextNight and triggers a run.
    if (now >= nextNight || now.secsTo(nextNight) > 24 * 3600)
        nextNight = NextNight(now);
}

QDateTime SnapshotKeeper::NextNight(const QDateTime &now) const
{
    const QDateTime today(now.date(), config.snapshotAt);
    // With snapshotAt 03:00, a now of 02:59 plans 03:00 today, while a now of 03:00 or later plans
    // 03:00 tomorrow.
    return today > now ? today : today.addDays(1);
}
