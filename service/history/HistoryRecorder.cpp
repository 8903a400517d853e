/*
 * Turns the core's audited change results and a unit fleet's volume reads into history rows, and
 * hands them to the store. Changed builds a row through RowOf and, for a live setting, notes the
 * value the core set in that unit's three-slot array. VolumesSeen then compares the worker's held
 * volumes with a fresh read and records panel rows. It skips a channel whose read equals the noted
 * value, and it clears each slot to -1 on every read. A core change is therefore only told apart
 * from a panel move when Changed runs before the read that sees it.
 */
#include "HistoryRecorder.h"

#include "ActorWords.h"
#include "ChangeCore.h"
#include "LiveSettings.h"
#include "UnitFleet.h"

namespace {

// Any other result, including an empty or missing one, makes no row.
bool Succeeded(const QString &result)
{
    // A restored setting read back other than sent still changed the unit.
    return result == QLatin1String("ok") || result == QLatin1String("enforced") || result == QLatin1String("repaired")
           || result == QLatin1String("differs");
}

} // namespace

std::optional<HistoryRow> ChangeRow(const QString &unit, const QJsonObject &entry)
{
    // An entry without "new" makes no row, whatever its result.
    if (!entry.contains(QStringLiteral("new")) || !Succeeded(entry.value(QStringLiteral("result")).toString()))
        return std::nullopt;
    HistoryRow row;
    row.time = QDateTime::currentDateTime();
    row.room = unit;
    row.setting = entry.value(QStringLiteral("setting")).toString();
    // Without "old" the row's old stays empty, so the equality test below never drops it.
    if (entry.contains(QStringLiteral("old")))
        row.old = entry.value(QStringLiteral("old")).toInt();
    row.value = entry.value(QStringLiteral("new")).toInt();
    // Set to what it held: nothing changed.
    if (row.old == row.value)
        return std::nullopt;
    // The scene names the cause; the cap is used only when "scene" is absent or not a string.
    row.cause = entry.value(QStringLiteral("scene")).toString(entry.value(QStringLiteral("cap")).toString());
    // Going through QVariant turns a numeric request into text as well as a string one.
    row.request = entry.value(QStringLiteral("request")).toVariant().toString();
    return row;
}

std::optional<HistoryRow> RowOf(const Actor &actor, const QString &unit, const QJsonObject &entry)
{
    // The actor's name, kind and role are filled in only when ChangeRow made a row.
    std::optional<HistoryRow> row = ChangeRow(unit, entry);
    if (row) {
        const ActorWords words = WordsOf(actor, entry);
        row->actor = words.name;
        row->kind = words.kind;
        row->role = words.role;
    }
    return row;
}

HistoryRecorder::HistoryRecorder(HistoryStore &store, ChangeCore &core, UnitFleet &fleet, QObject *parent)
    : QObject(parent), store(store)
{
    connect(&core, &ChangeCore::ChangedBy, this, &HistoryRecorder::Changed);
    connect(&fleet, &UnitFleet::VolumesSeen, this, &HistoryRecorder::VolumesSeen);
}

void HistoryRecorder::Changed(const Actor &actor, const QString &unit, const QJsonObject &entry)
{
    const std::optional<HistoryRow> row = RowOf(actor, unit, entry);
    if (!row)
        return;
    // Only settings FindLiveSetting knows are noted, in the slot their Channel() gives, for
    // VolumesSeen to match against the next read.
    if (const LiveSetting *live = FindLiveSetting(row->setting))
        Unnoted(unit)[std::size_t(live->Channel())] = row->value;
    store.Record({*row});
}

void HistoryRecorder::VolumesSeen(const QString &unit, const UnitState &held, const UnitState &read)
{
    std::array<int, 3> &unnoted = Unnoted(unit);
    QList<HistoryRow> rows;
    for (std::size_t c = 0; c < read.volume.size(); ++c) {
        // A volume below zero is unknown on either side, and makes no row.
        const int was = held.volume[c], now = read.volume[c];
        // After this read, what the core set has reached the worker.
        const bool coreSetIt = now == std::exchange(unnoted[c], -1);
        if (was < 0 || now < 0 || was == now || coreSetIt)
            continue;
        // The setting is named by the channel's index into AllLiveSettings; actor and kind are
        // both "panel".
        rows << HistoryRow{QDateTime::currentDateTime(), unit, AllLiveSettings()[int(c)].Name(), was, read.volume[c],
                           QStringLiteral("panel"), QStringLiteral("panel"), {}, {}, {}, {}};
    }
    // The moved channels of one read go to the store in a single Record.
    if (!rows.isEmpty())
        store.Record(rows);
}

// A unit seen for the first time gets all three slots at -1; the reference stays valid only until
// the hash is next changed.
std::array<int, 3> &HistoryRecorder::Unnoted(const QString &unit)
{
    auto found = unnoted.find(unit);
    if (found == unnoted.end())
        found = unnoted.insert(unit, {-1, -1, -1});
    return *found;
}
