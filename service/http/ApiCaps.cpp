// GET /api/v1/units/NAME/caps?since=&until=: when the caps held the room over a span, so that a
// page can shade a past night without knowing the caps' windows itself.

#include "Api.h"

#include "CapKeeper.h"

#include <QJsonArray>

namespace {

QString WithOffset(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QJsonObject LimitsJson(const CapConfig &cap)
{
    QJsonObject limits;
    for (std::size_t c = 0; c < cap.limits.size(); ++c)
        if (cap.limits[c] >= 0)
            limits.insert(AllLiveSettings()[int(c)].Name(), cap.limits[c]);
    return limits;
}

// Each window of cap that opens on unit within [since, until), cut to that span.
QJsonArray Windows(const CapConfig &cap, const QDateTime &since, const QDateTime &until)
{
    QJsonArray windows;
    if (!cap.from || !cap.to)
        return windows;
    const QDate last = until.toLocalTime().date();
    // A window lasts a day at most: the one opened the day before since may reach into it.
    for (QDate day = since.toLocalTime().date().addDays(-1); day <= last; day = day.addDays(1)) {
        if (!OnDay(cap.days, day.dayOfWeek()))
            continue;
        const QDateTime open(day, *cap.from), close(*cap.to > *cap.from ? day : day.addDays(1), *cap.to);
        if (close <= since || open >= until)
            continue;
        windows.append(QJsonObject{{QStringLiteral("name"), cap.name},
                                   {QStringLiteral("names"), LocalNamesJson(cap.names, cap.name)},
                                   {QStringLiteral("from"), WithOffset(std::max(open, since))},
                                   {QStringLiteral("until"), WithOffset(std::min(close, until))},
                                   {QStringLiteral("limits"), LimitsJson(cap)}});
    }
    return windows;
}

} // namespace

void Api::UnitCaps(Call &call, const Actor &, const QString &unit)
{
    const QUrlQuery query = FormQuery(call.request);
    const QDateTime since = QDateTime::fromString(query.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded), Qt::ISODateWithMs);
    const QDateTime until = QDateTime::fromString(query.queryItemValue(QStringLiteral("until"), QUrl::FullyDecoded), Qt::ISODateWithMs);
    // A night, a week: a span longer than a month is not a question the page asks.
    if (!since.isValid() || !until.isValid() || since >= until || since.daysTo(until) > 31)
        return call.answer->Error(ErrorCode::UnreadableRequest);
    QJsonArray windows;
    for (const CapConfig &cap : capKeeper ? capKeeper->Configured() : QList<CapConfig>())
        if (cap.Covers(unit))
            for (const QJsonValue &window : Windows(cap, since, until))
                windows.append(window);
    call.answer->Json(200, {{QStringLiteral("caps"), windows}});
}
