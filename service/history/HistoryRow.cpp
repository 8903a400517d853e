/*
 * Formats history times, and turns a row into the JSON object the history answers with.
 */
#include "HistoryRow.h"

QString LocalWithOffset(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    // Re-expressing the local time at its own offset makes the ISO text end in an explicit offset
    // instead of carrying no zone.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QJsonObject HistoryRow::Json() const
{
    // "time" here keeps the row's own time spec, unlike LocalWithOffset.
    QJsonObject json{{QStringLiteral("time"), time.toString(Qt::ISODateWithMs)},
                     {QStringLiteral("room"), room},
                     {QStringLiteral("setting"), setting},
                     {QStringLiteral("new"), value},
                     {QStringLiteral("actor"), actor},
                     {QStringLiteral("kind"), kind}};
    // "old" appears only when the unit reported it.
    if (old)
        json.insert(QStringLiteral("old"), *old);
    // Empty text fields are left out of the object rather than written as empty strings.
    for (const auto &[key, text] : {std::pair{QStringLiteral("role"), role}, std::pair{QStringLiteral("cause"), cause},
                                    std::pair{QStringLiteral("request"), request},
                                    std::pair{QStringLiteral("venue"), venue}})
        if (!text.isEmpty())
            json.insert(key, text);
    return json;
}
