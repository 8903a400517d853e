// GET /api/v1/report: how the rooms were used, room by room and day by day, as JSON or CSV.

#include "Api.h"

#include "HistoryStore.h"
#include "UnitFleet.h"

namespace {

// A year and a leap day: a longer one would hold up the history's thread for other answers.
constexpr qint64 MostDays = 366;

// A local day as YYYY-MM-DD, or otherwise when none is given.
std::optional<QDate> Day(const QUrlQuery &query, const QString &key, QDate otherwise)
{
    if (!query.hasQueryItem(key))
        return otherwise;
    const QDate day = QDate::fromString(query.queryItemValue(key), Qt::ISODate);
    return day.isValid() ? std::optional(day) : std::nullopt;
}

} // namespace

void Api::Report(Call &call)
{
    const QUrlQuery query = FormQuery(call.request);
    const std::optional<QDate> to = Day(query, QStringLiteral("to"), QDate::currentDate());
    if (!to)
        return call.answer->Error(ErrorCode::UnreadableRequest);
    // A week up to the last day asked for, unless told otherwise.
    const std::optional<QDate> from = Day(query, QStringLiteral("from"), to->addDays(-6));
    if (!from)
        return call.answer->Error(ErrorCode::UnreadableRequest);
    if (*from > *to || from->daysTo(*to) >= MostDays)
        return call.answer->Error(ErrorCode::ReportDays);
    ReportAsk ask{{}, *from, *to};
    for (const QString &name : units.Names())
        if (call.who.MaySee(name))
            ask.rooms << name;
    const bool csv = call.request.value("Accept").contains("text/csv");
    const auto reply = [answer = call.answer, csv](const UsageReport &report) {
        if (csv)
            answer->Bytes(200, report.Csv(), QByteArrayLiteral("text/csv; charset=utf-8; header=present"));
        else
            answer->Json(200, report.Json());
    };
    if (!history)
        return reply(UsageReportBuilder(ask.rooms, ask.from, ask.to, QDateTime::currentDateTime()).Take());
    history->Report(ask, this, reply);
}
