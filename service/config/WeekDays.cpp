/*
 * Parses the week-day lists and clock times of configuration lines; day bits follow DayNames'
 * order, with Monday as bit 0.
 */
#include "WeekDays.h"

#include <QRegularExpression>

const QStringList &DayNames()
{
    static const QStringList names{QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"), QStringLiteral("thu"),
                                   QStringLiteral("fri"), QStringLiteral("sat"), QStringLiteral("sun")};
    return names;
}

// Each comma item is one day or a range of two. "sat-mon" gives first 5 and last 0, and the loop
// wraps through 6 to set bits 5, 6 and 0. An empty item or "mon-fri-sun" gives nothing.
std::optional<WeekDays> ReadWeekDays(const QString &text)
{
    WeekDays days = 0;
    for (const QString &item : text.toLower().split(QLatin1Char(','))) {
        const QStringList ends = item.split(QLatin1Char('-'));
        const qsizetype first = DayNames().indexOf(ends.first().trimmed()), last = DayNames().indexOf(ends.last().trimmed());
        if (ends.size() > 2 || first < 0 || last < 0)
            return std::nullopt;
        for (qsizetype d = first;; d = (d + 1) % 7) {
            days |= WeekDays(1 << d);
            if (d == last)
                break;
        }
    }
    return days;
}

std::optional<QTime> ReadClockTime(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([01]?[0-9]|2[0-3]):([0-5][0-9])$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return QTime(match.captured(1).toInt(), match.captured(2).toInt());
}
