/*
 * Reads the usage report out of the history database in three passes: room events from the event
 * table, change counts per local day, then scene change rows in the order they were stored. All
 * three feed one builder stamped with the current time, and Take hands back its report. The change
 * queries do not filter by room, so rows of rooms not asked for are dropped by the builder.
 */
#include "UsageReportQuery.h"

#include "RoomEventTable.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// Counted a day at a time, so that a day is the venue's local day whatever the row says.
void CountChanges(const QSqlDatabase &db, UsageReportBuilder &builder)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT room, kind, count(*) FROM changes WHERE t >= ? AND t < ? GROUP BY room, kind"));
    // One query per day, bound with that day's local midnights; a day whose query fails is
    // skipped.
    for (const QDate &day : builder.Days()) {
        q.addBindValue(day.startOfDay().toMSecsSinceEpoch());
        q.addBindValue(day.addDays(1).startOfDay().toMSecsSinceEpoch());
        if (!q.exec())
            continue;
        while (q.next())
            builder.AddChanges(q.value(0).toString(), day, q.value(1).toString(), q.value(2).toInt());
    }
}

void AddSceneChanges(const QSqlDatabase &db, UsageReportBuilder &builder)
{
    QSqlQuery q(db);
    // Rows made by a cap are left out, and the rest come in id order, the order AddSceneChange
    // needs to tell one recall from the next.
    q.prepare(QStringLiteral("SELECT room, t, setting, cause FROM changes WHERE t >= ? AND t < ?"
                             " AND cause IS NOT NULL AND kind <> 'cap' ORDER BY id"));
    q.addBindValue(builder.Start().toMSecsSinceEpoch());
    q.addBindValue(builder.End().toMSecsSinceEpoch());
    if (!q.exec())
        return;
    while (q.next())
        builder.AddSceneChange(q.value(0).toString(), QDateTime::fromMSecsSinceEpoch(q.value(1).toLongLong()),
                               q.value(2).toString(), q.value(3).toString());
}

} // namespace

UsageReport ReadUsageReport(const QSqlDatabase &db, const RoomEventTable &events, const ReportAsk &ask)
{
    UsageReportBuilder builder(ask.rooms, ask.from, ask.to, QDateTime::currentDateTime());
    builder.AddEvents(events.Between(ask.rooms, builder.Start(), builder.End()));
    CountChanges(db, builder);
    AddSceneChanges(db, builder);
    return builder.Take();
}
