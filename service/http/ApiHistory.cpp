// GET /api/v1/units/NAME/history and /api/v1/history: the rooms' changes, newest first.

#include "Api.h"

#include "HistoryAsked.h"
#include "HistoryStore.h"
#include "UnitFleet.h"

// Both routes end in AnswerHistory; this one asks of a single room, which the route's ReadHistory
// check has already admitted.
void Api::UnitHistory(Call &call, const Actor &, const QString &unit)
{
    AnswerHistory(call, {unit});
}

void Api::VenueHistory(Call &call)
{
    // Only rooms the caller may see go into the query.
    QStringList rooms;
    for (const QString &name : units.Names())
        if (call.who.MaySee(name))
            rooms << name;
    AnswerHistory(call, rooms);
}

void Api::AnswerHistory(Call &call, const QStringList &rooms)
{
    std::optional<HistoryQuery> asked = HistoryAsked(FormQuery(call.request));
    if (!asked)
        return call.answer->Error(ErrorCode::UnreadableRequest);
    asked->rooms = rooms;
    // With no store attached, or a caller who may see no room, an empty page is answered at once
    // and the store is never asked.
    if (!history || rooms.isEmpty())
        return call.answer->Json(200, HistoryPageJson({}));
    history->Find(*asked, [reply = call.answer](const HistoryPage &page) { reply->Json(200, HistoryPageJson(page)); });
}
