/*
 * Turns snapshots into JSON and into one byte per named setting, and picks which stored snapshots
 * thinning drops. SettingsBytes and SettingsFromBytes both walk AllNamedSettings in order, so byte
 * i always belongs to setting i. Thinned sorts a room's moments newest first and lets
 * KeepNewestPer mark the newest moment of each recent hour, day and month in local time. A moment
 * that is neither marked nor flagged kept is dropped.
 */
#include "Snapshot.h"

#include "HistoryRow.h"
#include "NamedSettings.h"
#include "ServiceConfig.h"

#include <QSet>
#include <algorithm>
#include <iterator>

QJsonObject Snapshot::Json() const
{
    // An empty name goes out as JSON null.
    return {{QStringLiteral("name"), name.isEmpty() ? QJsonValue() : QJsonValue(name)},
            {QStringLiteral("time"), LocalWithOffset(time)},
            {QStringLiteral("reason"), reason},
            {QStringLiteral("kept"), kept}};
}

QByteArray SettingsBytes(const SettingsSnapshot &settings)
{
    QByteArray bytes;
    bytes.reserve(AllNamedSettings().size());
    for (const NamedSetting &setting : AllNamedSettings())
        bytes.append(char(setting.Value(settings)));
    return bytes;
}

bool SettingsFromBytes(const QByteArray &bytes, SettingsSnapshot &settings)
{
    // Bytes of any other length are refused before any setting is written.
    if (bytes.size() != AllNamedSettings().size())
        return false;
    for (int i = 0; i < bytes.size(); ++i)
        AllNamedSettings()[i].SetValue(settings, quint8(bytes[i]));
    return true;
}

namespace {

// The newest moment of each of the last count periods; period gives a moment's period as
// a number that grows by one from one period to the next.
template <typename Period>
void KeepNewestPer(const QList<KeptMoment> &newestFirst, qint64 nowPeriod, int count, Period period, QSet<qint64> &keep)
{
    // Starting one past now's period lets the newest moment of now's own period be kept. With
    // count 3 and nowPeriod 100, periods 100, 99 and 98 qualify, and the first moment in period 97
    // stops the walk. With count 0, the first moment stops it, so nothing is kept for that kind.
    qint64 last = nowPeriod + 1;  // the period whose newest was kept last
    for (const KeptMoment &m : newestFirst) {
        const qint64 p = period(m.time);
        if (p <= nowPeriod - count)
            break;
        // Moments come newest first, so the first one met in a period is its newest; later ones in
        // that period have p equal to last and are passed over.
        if (p < last) {
            keep.insert(m.id);
            last = p;
        }
    }
}

} // namespace

QList<qint64> Thinned(const QList<KeptMoment> &moments, const QDateTime &now, const SnapshotRetention &retention)
{
    // One taken after now (a clock set back) is neither chosen nor dropped.
    QList<KeptMoment> newestFirst;
    std::copy_if(moments.begin(), moments.end(), std::back_inserter(newestFirst),
                 [&](const KeptMoment &m) { return m.time <= now; });
    std::sort(newestFirst.begin(), newestFirst.end(),
              [](const KeptMoment &a, const KeptMoment &b) { return a.time > b.time; });
    const auto hour = [](const QDateTime &t) {
        const QDateTime local = t.toLocalTime();
        // Consecutive local hours differ by one even across midnight: 23:xx on Julian day J is
        // J*24+23, and 00:xx on J+1 is J*24+24.
        return local.date().toJulianDay() * 24 + local.time().hour();
    };
    const auto day = [](const QDateTime &t) { return t.toLocalTime().date().toJulianDay(); };
    const auto month = [](const QDateTime &t) {
        const QDate date = t.toLocalTime().date();
        // December of one year and January of the next come out one apart.
        return qint64(date.year()) * 12 + date.month() - 1;
    };
    // A moment kept by several rules is held once in the set.
    QSet<qint64> keep;
    KeepNewestPer(newestFirst, hour(now), retention.hourly, hour, keep);
    KeepNewestPer(newestFirst, day(now), retention.daily, day, keep);
    KeepNewestPer(newestFirst, month(now), retention.monthly, month, keep);
    QList<qint64> dropped;
    // Moments after now were filtered out above, so they are never among those dropped.
    for (const KeptMoment &m : newestFirst)
        if (!m.kept && !keep.contains(m.id))
            dropped << m.id;
    return dropped;
}
