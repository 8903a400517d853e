#include "CapKeeper.h"

#include "ChangeCore.h"
#include "LiveSettings.h"
#include "UnitFleet.h"

CapKeeper::CapKeeper(const QList<CapConfig> &caps, ChangeCore &core, UnitFleet &units, QObject *parent)
    : QObject(parent), caps(caps), core(core), units(units),
      actor{Actor::Kind::Cap, QStringLiteral("cap"), QString(), Role::Admin, {}, nullptr}
{
    for (const QString &unit : units.Names()) {
        auto *watch = new QTimer(this);
        connect(watch, &QTimer::timeout, this, [this, unit] { ReadCappedVolumes(unit); });
        watches.insert(unit, watch);
    }
    connect(&units, &UnitFleet::StateChanged, this, &CapKeeper::UnitChanged);
    // A cap begins within a second of its minute; a change meanwhile is held to it all the same.
    clock.setInterval(1000);
    connect(&clock, &QTimer::timeout, this, &CapKeeper::ShowCapsInForce);
}

void CapKeeper::Start()
{
    ShowCapsInForce();
    clock.start();
}

void CapKeeper::Replace(const QList<CapConfig> &caps)
{
    this->caps = caps;
    ShowCapsInForce();
}

std::optional<CapInForce> CapKeeper::InForce(const QString &unit) const
{
    return CapOn(OpenCaps(caps, QDateTime::currentDateTime()), unit);
}

void CapKeeper::ShowCapsInForce()
{
    const QList<OpenCap> open = OpenCaps(caps, QDateTime::currentDateTime());
    for (const QString &unit : units.Names()) {
        const std::optional<CapInForce> cap = CapOn(open, unit);
        if (cap == shown.value(unit))
            continue;
        shown[unit] = cap;
        units.ShowCap(unit, cap);
        QTimer *watch = watches.value(unit);
        if (!cap) {
            watch->stop();
            continue;
        }
        watch->start(cap->watchSeconds * 1000);
        ReadCappedVolumes(unit);
    }
}

// A unit that comes online under a cap may have been turned up meanwhile.
void CapKeeper::UnitChanged(const QString &unit, const UnitState &state)
{
    if (state.link == UnitState::Link::Offline) {
        online.remove(unit);
        return;
    }
    if (online.contains(unit))
        return;
    online.insert(unit);
    ReadCappedVolumes(unit);
}

// Reads only the capped volumes, as a quiet job of the unit's queue: nothing is shown
// of it unless a volume moved.
void CapKeeper::ReadCappedVolumes(const QString &unit)
{
    const std::optional<CapInForce> cap = shown.value(unit);
    if (!cap || reading.contains(unit))
        return;
    reading.insert(unit);
    QList<AnySetting> capped;
    QList<int> channels;
    for (int c = 0; c < 3; ++c)
        if (cap->limits[std::size_t(c)] >= 0) {
            capped.append({nullptr, &AllLiveSettings()[c]});
            channels.append(c);
        }
    core.Read(actor, Action::ReadSettings, unit, capped, [this, unit, channels](const ReadValues &values) {
        reading.remove(unit);
        std::array<int, 3> read{-1, -1, -1};
        for (int i = 0; i < values.size() && values[i].first == CommandOutcome::Done; ++i)
            read[std::size_t(channels[i])] = values[i].second;
        BringDown(unit, read);
    }, [this, unit](int, const QJsonObject &) { reading.remove(unit); }, true);
}

// The volumes read above the cap in force now are set to it; those within it are seen, so
// that what the service shows and the room's history follow the panel.
void CapKeeper::BringDown(const QString &unit, const std::array<int, 3> &read)
{
    const std::optional<CapInForce> cap = InForce(unit);
    QList<NamedValue> down;
    std::array<int, 3> within = read;
    for (std::size_t c = 0; c < 3; ++c) {
        if (read[c] < 0 || !cap || cap->limits[c] < 0 || read[c] <= cap->limits[c])
            continue;
        down.append(ReadNamedValue(AllLiveSettings()[int(c)].Name(), QString::number(cap->limits[c])));
        within[c] = -1;
    }
    units.Worker(unit)->Seen(within);
    // What cannot be done now (the unit went offline, the audit log cannot be written) is
    // tried again at the next watch.
    if (!down.isEmpty())
        core.Change(actor, unit, down, [](int, const QJsonObject &) {});
}
