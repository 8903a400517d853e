/*
 * Turns a history request's query string into a HistoryQuery, and a page of rows into the JSON
 * answer; MomentIn reads both since and until the same way.
 */
#include "HistoryAsked.h"

#include <QJsonArray>
#include <algorithm>

std::optional<QDateTime> MomentIn(const QUrlQuery &query, const QString &key)
{
    // An absent key is no error: the engaged but invalid time tells "not given" apart from
    // "unreadable".
    if (!query.hasQueryItem(key))
        return QDateTime();
    const QDateTime time = QDateTime::fromString(query.queryItemValue(key, QUrl::FullyDecoded), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

std::optional<HistoryQuery> HistoryAsked(const QUrlQuery &query)
{
    const std::optional<QDateTime> since = MomentIn(query, QStringLiteral("since"));
    const std::optional<QDateTime> until = MomentIn(query, QStringLiteral("until"));
    if (!since || !until)
        return std::nullopt;
    HistoryQuery asked;
    asked.since = *since;
    asked.until = *until;
    asked.setting = query.queryItemValue(QStringLiteral("setting"), QUrl::FullyDecoded);
    asked.actor = query.queryItemValue(QStringLiteral("actor"), QUrl::FullyDecoded);
    // Absent or unreadable gives 0.
    asked.before = query.queryItemValue(QStringLiteral("before")).toLongLong();
    // Out-of-range limits are pulled in: limit=5000 gives 1000, and limit=abc reads as 0 and gives
    // 1. Without limit, asked.limit keeps its constructed value.
    if (query.hasQueryItem(QStringLiteral("limit")))
        asked.limit = std::clamp(query.queryItemValue(QStringLiteral("limit")).toInt(), 1, 1000);
    return asked;
}

QJsonObject HistoryPageJson(const HistoryPage &page)
{
    QJsonArray changes;
    for (const HistoryRow &row : page.rows)
        changes.append(row.Json());
    QJsonObject body{{QStringLiteral("changes"), changes}};
    // A next of 0 leaves before out, which marks the last page.
    if (page.next)
        body.insert(QStringLiteral("before"), page.next);
    return body;
}
