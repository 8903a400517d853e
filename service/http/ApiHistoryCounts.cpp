// GET /api/v1/history/counts: each room's changes since the last morning digest.

#include "Api.h"

#include "Digest.h"
#include "HistoryStore.h"
#include "UnitFleet.h"

void Api::HistoryCounts(Call &call)
{
    // Before the first digest every change counts.
    const QDateTime since = digest ? digest->Last() : QDateTime();
    const QHash<QString, int> counts = history ? history->Counts(since) : QHash<QString, int>();
    QJsonObject rooms;
    for (const QString &name : units.Names())
        if (call.who.MaySee(name))
            rooms.insert(name, counts.value(name));
    QJsonValue sinceJson;
    if (since.isValid()) {
        const QDateTime local = since.toLocalTime();
        sinceJson = local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
    }
    call.answer->Json(200, QJsonObject{{QStringLiteral("since"), sinceJson}, {QStringLiteral("rooms"), rooms}});
}
