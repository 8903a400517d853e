// GET /api/v1/units/NAME/history and /api/v1/history: the rooms' changes, newest first.

#include "Api.h"

#include "HistoryStore.h"
#include "UnitFleet.h"

#include <QJsonArray>
#include <algorithm>

namespace {

// A moment as ISO 8601, with or without its offset (then local); none given is open.
std::optional<QDateTime> Moment(const QUrlQuery &query, const QString &key)
{
    if (!query.hasQueryItem(key))
        return QDateTime();
    const QDateTime time = QDateTime::fromString(query.queryItemValue(key, QUrl::FullyDecoded), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

} // namespace

void Api::UnitHistory(Call &call, const Actor &, const QString &unit)
{
    AnswerHistory(call, {unit});
}

void Api::VenueHistory(Call &call)
{
    QStringList rooms;
    for (const QString &name : units.Names())
        if (call.who.MaySee(name))
            rooms << name;
    AnswerHistory(call, rooms);
}

void Api::AnswerHistory(Call &call, const QStringList &rooms)
{
    const QUrlQuery query = FormQuery(call.request);
    HistoryQuery asked;
    asked.rooms = rooms;
    const std::optional<QDateTime> since = Moment(query, QStringLiteral("since"));
    const std::optional<QDateTime> until = Moment(query, QStringLiteral("until"));
    if (!since || !until)
        return call.answer->Error(ErrorCode::UnreadableRequest);
    asked.since = *since;
    asked.until = *until;
    asked.setting = query.queryItemValue(QStringLiteral("setting"), QUrl::FullyDecoded);
    asked.actor = query.queryItemValue(QStringLiteral("actor"), QUrl::FullyDecoded);
    asked.before = query.queryItemValue(QStringLiteral("before")).toLongLong();
    if (query.hasQueryItem(QStringLiteral("limit")))
        asked.limit = std::clamp(query.queryItemValue(QStringLiteral("limit")).toInt(), 1, 1000);
    const auto answer = [reply = call.answer](const HistoryPage &page) {
        QJsonArray changes;
        for (const HistoryRow &row : page.rows)
            changes.append(row.Json());
        QJsonObject body{{QStringLiteral("changes"), changes}};
        if (page.next)
            body.insert(QStringLiteral("before"), page.next);
        reply->Json(200, body);
    };
    if (!history || rooms.isEmpty())
        return answer({});
    history->Find(asked, answer);
}
