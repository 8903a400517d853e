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
    night.setSingleShot(true);
    connect(&night, &QTimer::timeout, this, [this] {
        Nightly();
        PlanNight();
    });
}

void SnapshotKeeper::Start()
{
    for (const QString &room : fleet.Names()) {
        const std::optional<SettingsSnapshot> &golden = fleet.Worker(room)->Golden();
        const std::optional<Snapshot> last = golden ? store.Latest(room, {}, QStringLiteral("approved")) : std::nullopt;
        if (golden && (!last || last->settings != *golden))
            Take(room, QStringLiteral("approved"), *golden, true);
    }
    PlanNight();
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

void SnapshotKeeper::PlanNight()
{
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime next(now.date(), config.snapshotAt);
    if (next <= now)
        next = next.addDays(1);
    night.start(int(std::min<qint64>(now.msecsTo(next), 24LL * 3600 * 1000)));
}
