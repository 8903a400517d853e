#pragma once

#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

// Days of the week as caps and the schedule hold them: bit 0 Monday ... bit 6 Sunday.
using WeekDays = quint8;
constexpr WeekDays EveryDay = 0x7F;

// "mon" to "sun", Monday first.
const QStringList &DayNames();
// Whether days holds day, 1 Monday to 7 Sunday as QDate counts them.
inline bool OnDay(WeekDays days, int day)
{
    return days & (1 << (day - 1));
}
// Days and ranges of them in any case, "mon-fri", "fri,sat", "sat-mon" (a range may wrap);
// nothing when an item is empty or names no day.
std::optional<WeekDays> ReadWeekDays(const QString &text);
// A time of day as H:MM or HH:MM, 0:00 to 23:59.
std::optional<QTime> ReadClockTime(const QString &text);
