// The history counted per room, for the morning digest and the overview.

#include "HistoryDatabase.h"

#include <QSqlError>
#include <QVariant>
#include <cstdio>
#include <limits>

namespace {

qint64 SinceMs(const QDateTime &since)
{
    // An invalid since becomes the smallest qint64, so every row counts.
    return since.isValid() ? since.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

bool Run(QSqlQuery &q)
{
    if (q.exec())
        return true;
    // Each failure is told on standard error and leaves the result empty.
    std::fprintf(stderr, "quorind: history: %s\n", qPrintable(q.lastError().text()));
    return false;
}

} // namespace

QList<HistoryTally> HistoryDatabase::Tally(const QDateTime &since, const QDateTime &until) const
{
    QSqlQuery q(db);
    // Rows that differ only in role fall into one group and show the highest role. Groups are
    // ordered by room, then by most changes first, with ties broken by kind and then actor.
    q.prepare(QStringLiteral("SELECT room, kind, actor, MAX(role), cause, COUNT(*) AS n FROM changes WHERE t >= ? AND t < ?"
                             " GROUP BY room, kind, actor, cause ORDER BY room, n DESC, kind, actor"));
    q.addBindValue(SinceMs(since));
    // until is exclusive; an invalid one becomes the largest qint64.
    q.addBindValue(until.isValid() ? until.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max());
    QList<HistoryTally> tally;
    if (!Run(q))
        return tally;
    while (q.next())
        tally << HistoryTally{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                              q.value(3).toString(), q.value(4).toString(), q.value(5).toInt()};
    return tally;
}

QHash<QString, int> HistoryDatabase::Counts(const QDateTime &since) const
{
    QSqlQuery q(db);
    // There is no upper bound here, and rooms with no changes since then are absent from the hash.
    q.prepare(QStringLiteral("SELECT room, COUNT(*) FROM changes WHERE t >= ? GROUP BY room"));
    q.addBindValue(SinceMs(since));
    QHash<QString, int> counts;
    if (!Run(q))
        return counts;
    while (q.next())
        counts.insert(q.value(0).toString(), q.value(1).toInt());
    return counts;
}
