// The chain's history at the head office: GET /api/v1/history, and a venue's room's
// …/history and …/diff. Restoring a room to a moment is done at its venue.

#include "ChainApi.h"

#include "Api.h"
#include "ChainHistory.h"
#include "HistoryAsked.h"
#include "HistoryStore.h"

namespace {

// `now`, or a moment as ISO 8601; nothing when neither.
std::optional<QDateTime> MomentOrNow(const QUrlQuery &query, const QString &key)
{
    if (query.queryItemValue(key) == QLatin1String("now"))
        return QDateTime::currentDateTime();
    const std::optional<QDateTime> time = MomentIn(query, key);
    return time && time->isValid() ? time : std::nullopt;
}

} // namespace

void ChainApi::Record(const QString &venue, const QString &unit, const QJsonObject &entry)
{
    if (const std::optional<HistoryRow> row = VenueRow(venue, unit, entry))
        history.Record({*row});
}

void ChainApi::History(const QHttpServerRequest &request, const Room &room, const Answer &answer)
{
    const QUrlQuery query = FormQuery(request);
    std::optional<HistoryQuery> asked = HistoryAsked(query);
    if (!asked)
        return answer->Error(ErrorCode::UnreadableRequest);
    asked->venue = room.venue.isEmpty() ? query.queryItemValue(QStringLiteral("venue"), QUrl::FullyDecoded) : room.venue;
    if (!room.name.isEmpty())
        asked->rooms = {room.name};
    history.Find(*asked, [answer](const HistoryPage &page) { answer->Json(200, HistoryPageJson(page)); });
}

void ChainApi::Diff(const QHttpServerRequest &request, const Room &room, const Answer &answer)
{
    const QUrlQuery query = FormQuery(request);
    const std::optional<QDateTime> from = MomentOrNow(query, QStringLiteral("from"));
    const std::optional<QDateTime> to = MomentOrNow(query, QStringLiteral("to"));
    if (!from || !to || *from > *to)
        return answer->Error(ErrorCode::UnreadableRequest);
    HistoryQuery asked;
    asked.venue = room.venue;
    asked.rooms = {room.name};
    asked.since = *from;
    asked.until = *to;
    answer->Json(200, DiffJson(*from, *to, history.Spans(asked)));
}
