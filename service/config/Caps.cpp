/*
 * Works out which [cap] windows are open at a moment and what they hold a unit to. ReadCapKey
 * fills a CapConfig key by key and CapFault then checks it whole. OpenCaps picks the caps whose
 * window holds a given time, each with when it closes. CapOn folds those that cover one unit into
 * a single CapInForce, which CapJson shows and Limit answers setting by setting.
 */
#include "Caps.h"

#include "LiveSettings.h"
#include "UnitCommands.h"

#include <QJsonObject>
#include <algorithm>

std::optional<QDateTime> CapConfig::OpenUntil(const QDateTime &at) const
{
    if (!from || !to)
        return std::nullopt;
    const QDate today = at.toLocalTime().date();
    // A window lasts a day at most, so only the one opened yesterday may still be open.
    for (const QDate &day : {today.addDays(-1), today}) {
        if (!OnDay(days, day.dayOfWeek()))
            continue;
        // When to is after from, the window closes the same day; when to is equal to or before
        // from, it closes at to on the next day. Example: from 22:00, to 02:00, at Tuesday 01:00
        // local time: yesterday's window runs from Monday 22:00 to Tuesday 02:00, so Tuesday 02:00
        // is returned if Monday is among days.
        const QDateTime open(day, *from), close(*to > *from ? day : day.addDays(1), *to);
        if (open <= at && at < close)
            return close;
    }
    return std::nullopt;
}

int CapInForce::Limit(const AnySetting &setting) const
{
    if (!setting.live || setting.live->Group() != LiveSetting::Kind::Volume)
        return -1;
    return limits[std::size_t(setting.live->Channel())];
}

QString ReadCapKey(CapConfig &cap, const QString &key, const QString &value)
{
    // Name keys are tried first. ReadLocalName takes every name.LANG key, and fault stays empty
    // when the name was kept, so this also returns empty on success.
    if (QString fault; ReadLocalName(cap.names, key, value, &fault))
        return fault;
    if (key == QLatin1String("from") || key == QLatin1String("to")) {
        const std::optional<QTime> time = ReadClockTime(value);
        if (!time)
            return QStringLiteral("%1 takes a time of day, HH:MM").arg(key);
        (key == QLatin1String("from") ? cap.from : cap.to) = time;
    } else if (key == QLatin1String("days")) {
        const std::optional<WeekDays> days = ReadWeekDays(value);
        if (!days)
            return QStringLiteral("days takes days and ranges of them, such as mon-fri or fri,sat");
        cap.days = *days;
    } else if (key == QLatin1String("units")) {
        // Cleared first, so a second units= replaces the first instead of adding to it; * leaves
        // the list empty, which Covers reads as every unit.
        cap.units.clear();
        if (value != QLatin1String("*"))
            for (const QString &unit : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                cap.units << unit.trimmed();
        if (value != QLatin1String("*") && cap.units.isEmpty())
            return QStringLiteral("units takes * or a list of units");
    } else if (key == QLatin1String("watch-seconds")) {
        bool ok = false;
        cap.watchSeconds = value.toInt(&ok);
        if (!ok || cap.watchSeconds < 1 || cap.watchSeconds > 3600)
            return QStringLiteral("watch-seconds takes 1 to 3600");
    } else if (const LiveSetting *volume = FindLiveSetting(key); volume && volume->Group() == LiveSetting::Kind::Volume) {
        bool ok = false;
        const int limit = value.toInt(&ok);
        if (!ok || limit < 0 || limit > HighestVolume)
            return QStringLiteral("%1 takes 0 to %2").arg(volume->Name()).arg(HighestVolume);
        cap.limits[std::size_t(volume->Channel())] = limit;
    } else {
        return QStringLiteral("a cap has no key \"%1\"").arg(key);
    }
    return {};
}

QString CapFault(const CapConfig &cap, const QStringList &units)
{
    if (!cap.from || !cap.to)
        return QStringLiteral("[cap %1] needs from= and to=").arg(cap.name);
    // At least one channel must carry a limit; a cap with all three at -1 would hold nothing.
    if (std::all_of(cap.limits.begin(), cap.limits.end(), [](int limit) { return limit < 0; }))
        return QStringLiteral("[cap %1] holds no volume: give MUS volume=, MIC volume= or KTV volume=").arg(cap.name);
    for (const QString &unit : cap.units)
        if (!units.contains(unit))
            return QStringLiteral("[cap %1]: no unit is named \"%2\"").arg(cap.name, unit);
    return {};
}

// Each OpenCap points into caps, so caps must stay alive and unchanged while the result is used.
QList<OpenCap> OpenCaps(const QList<CapConfig> &caps, const QDateTime &at)
{
    QList<OpenCap> open;
    for (const CapConfig &cap : caps)
        if (const std::optional<QDateTime> until = cap.OpenUntil(at))
            open.append({&cap, *until});
    return open;
}

std::optional<CapInForce> CapOn(const QList<OpenCap> &open, const QString &unit)
{
    std::optional<CapInForce> held;
    for (const OpenCap &o : open) {
        if (!o.cap->Covers(unit))
            continue;
        if (!held) {
            held = CapInForce{o.cap->name, o.until, o.cap->limits, o.cap->watchSeconds, o.cap->names};
            continue;
        }
        // This runs before name is extended because held->name is the fallback for the names
        // joined so far; run after it, the new cap's name would stand twice in languages without
        // their own name.
        JoinLocalNames(held->names, held->name, o.cap->names, o.cap->name);
        held->name += QStringLiteral(", ") + o.cap->name;
        held->until = std::min(held->until, o.until);
        held->watchSeconds = std::min(held->watchSeconds, o.cap->watchSeconds);
        // For each channel the lowest set limit wins, and -1 yields to any limit. Example: one cap
        // with MUS 50 and MIC unset and another with MUS 40 and MIC 60 give MUS 40 and MIC 60.
        for (std::size_t c = 0; c < 3; ++c)
            if (o.cap->limits[c] >= 0 && (held->limits[c] < 0 || o.cap->limits[c] < held->limits[c]))
                held->limits[c] = o.cap->limits[c];
    }
    return held;
}

QJsonValue CapJson(const std::optional<CapInForce> &cap)
{
    if (!cap)
        return QJsonValue::Null;
    QJsonObject limits;
    for (std::size_t c = 0; c < 3; ++c)
        if (cap->limits[c] >= 0)
            limits.insert(AllLiveSettings()[int(c)].Name(), cap->limits[c]);
    // The time is turned to a fixed offset from UTC, the one it has at that instant, so the ISO
    // text carries that offset.
    const QDateTime until = cap->until.toOffsetFromUtc(cap->until.offsetFromUtc());
    return QJsonObject{{QStringLiteral("name"), cap->name},
                       {QStringLiteral("names"), LocalNamesJson(cap->names, cap->name)},
                       {QStringLiteral("until"), until.toString(Qt::ISODate)},
                       {QStringLiteral("limits"), limits}};
}
