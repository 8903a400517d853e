// The snapshots table of the history's file: each room's whole settings at moments,
// and the thinning that keeps them by age.

#include "HistoryDatabase.h"

#include "NamedSettings.h"
#include "ServiceConfig.h"

#include <QSqlError>
#include <QVariant>
#include <cstdio>

namespace {

// The start of the oldest period retention keeps at now: changes before it may go.
std::optional<QDateTime> OldestKeptPeriod(const QDateTime &now, const SnapshotRetention &retention)
{
    const QDateTime local = now.toLocalTime();
    // Stays empty when every retention count is zero, so Thin then removes no changes.
    std::optional<QDateTime> oldest;
    const auto earlier = [&](const QDateTime &start) {
        if (!oldest || start < *oldest)
            oldest = start;
    };
    if (retention.hourly > 0)
        earlier(QDateTime(local.date(), QTime(local.time().hour(), 0)).addSecs(-3600LL * (retention.hourly - 1)));
    if (retention.daily > 0)
        earlier(QDateTime(local.date().addDays(1 - retention.daily), QTime(0, 0)));
    if (retention.monthly > 0) {
        const QDate month(local.date().year(), local.date().month(), 1);
        // First of the month, monthly-1 months back: with monthly 12 that is the first of the
        // month eleven months ago, at midnight.
        earlier(QDateTime(month.addMonths(1 - retention.monthly), QTime(0, 0)));
    }
    return oldest;
}

Snapshot SnapshotOf(const QSqlQuery &q, const QString &room)
{
    // Reads columns 0 to 3 as t, name, reason and kept; the caller fills in settings when it
    // selected them. A NULL name reads as empty.
    Snapshot s{QDateTime::fromMSecsSinceEpoch(q.value(0).toLongLong()), room, q.value(1).toString(),
               q.value(2).toString(), q.value(3).toBool(), {}};
    return s;
}

} // namespace

bool HistoryDatabase::Keep(const Snapshot &snapshot)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO snapshots(t, time, room, name, reason, kept, settings)"
                             " VALUES(?, ?, ?, ?, ?, ?, ?)"));
    // t in milliseconds is what lookups and ordering use; time is the same moment as local text
    // with its offset.
    q.addBindValue(snapshot.time.toMSecsSinceEpoch());
    q.addBindValue(LocalWithOffset(snapshot.time));
    q.addBindValue(snapshot.room);
    // An empty name is stored as NULL, so a lookup by name never finds an unnamed snapshot; one by
    // reason can.
    q.addBindValue(snapshot.name.isEmpty() ? QVariant() : QVariant(snapshot.name));
    q.addBindValue(snapshot.reason);
    q.addBindValue(snapshot.kept ? 1 : 0);
    q.addBindValue(SettingsBytes(snapshot.settings));
    if (q.exec())
        return true;
    std::fprintf(stderr, "quorind: history: %s\n", qPrintable(q.lastError().text()));
    return false;
}

std::optional<SettingsSnapshot> HistoryDatabase::At(const QString &room, const QDateTime &time) const
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT t, settings FROM snapshots WHERE room = ? AND t <= ? ORDER BY t DESC LIMIT 1"));
    q.addBindValue(room);
    q.addBindValue(time.toMSecsSinceEpoch());
    SettingsSnapshot settings;
    // No snapshot at or before time, or bytes that do not decode, give nothing.
    if (!q.exec() || !q.next() || !SettingsFromBytes(q.value(1).toByteArray(), settings))
        return std::nullopt;
    const qint64 from = q.value(0).toLongLong();
    // The snapshot is older than the point before which changes were thinned, so the changes after
    // it may be missing.
    if (from < ChangesSince())
        return std::nullopt;
    // A change in the snapshot's own millisecond is taken again: its new value is what the unit held after.
    q.prepare(QStringLiteral("SELECT setting, new FROM changes WHERE room = ? AND t >= ? AND t <= ? ORDER BY id"));
    q.addBindValue(room);
    q.addBindValue(from);
    q.addBindValue(time.toMSecsSinceEpoch());
    if (!q.exec())
        return std::nullopt;
    // Applied in id order so the last change to a setting wins; names FindNamedSetting does not
    // know are skipped, and values are cut to quint8.
    while (q.next())
        if (const NamedSetting *setting = FindNamedSetting(q.value(0).toString()))
            setting->SetValue(settings, quint8(q.value(1).toInt()));
    return settings;
}

std::optional<Snapshot> HistoryDatabase::Latest(const QString &room, const QString &name, const QString &reason) const
{
    QSqlQuery q(db);
    // The column is picked from two literals by whether name is empty; the value itself is always
    // bound.
    q.prepare(QStringLiteral("SELECT t, name, reason, kept, settings FROM snapshots WHERE room = ? AND %1 = ?"
                             " ORDER BY t DESC LIMIT 1")
                  .arg(name.isEmpty() ? QStringLiteral("reason") : QStringLiteral("name")));
    q.addBindValue(room);
    q.addBindValue(name.isEmpty() ? reason : name);
    if (!q.exec() || !q.next())
        return std::nullopt;
    Snapshot s = SnapshotOf(q, room);
    // Settings are at column 4, after the four SnapshotOf reads.
    if (!SettingsFromBytes(q.value(4).toByteArray(), s.settings))
        return std::nullopt;
    return s;
}

QList<Snapshot> HistoryDatabase::Snapshots(const QString &room) const
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT t, name, reason, kept FROM snapshots WHERE room = ? ORDER BY t DESC"));
    q.addBindValue(room);
    QList<Snapshot> found;
    if (q.exec())
        while (q.next())
            found << SnapshotOf(q, room);
    return found;
}

int HistoryDatabase::Thin(const QDateTime &now, const SnapshotRetention &retention)
{
    QHash<QString, QList<KeptMoment>> byRoom;
    QSqlQuery q(db);
    // Every snapshot is read, then grouped by room so that Thinned judges each room's moments on
    // their own.
    if (!q.exec(QStringLiteral("SELECT id, room, t, kept FROM snapshots")))
        return 0;
    while (q.next())
        byRoom[q.value(1).toString()] << KeptMoment{q.value(0).toLongLong(),
                                                      QDateTime::fromMSecsSinceEpoch(q.value(2).toLongLong()),
                                                      q.value(3).toBool()};
    // Snapshot deletes and the change cutoff are committed together.
    db.transaction();
    q.prepare(QStringLiteral("DELETE FROM snapshots WHERE id = ?"));
    int dropped = 0;
    for (const QList<KeptMoment> &moments : std::as_const(byRoom)) {
        for (qint64 id : Thinned(moments, now, retention)) {
            // The prepared delete is reused, binding one id per run.
            q.addBindValue(id);
            dropped += q.exec() ? 1 : 0;
        }
    }
    // No moment before the oldest period kept can be rebuilt by age: its changes go too.
    if (const std::optional<QDateTime> oldest = OldestKeptPeriod(now, retention);
        oldest && oldest->toMSecsSinceEpoch() > ChangesSince()) {
        q.prepare(QStringLiteral("DELETE FROM changes WHERE t < ?"));
        q.addBindValue(oldest->toMSecsSinceEpoch());
        q.exec();
        // The thinned table keeps a single row: the old cutoff is removed before the new one is
        // stored.
        q.exec(QStringLiteral("DELETE FROM thinned"));
        q.prepare(QStringLiteral("INSERT INTO thinned(changes_before) VALUES(?)"));
        q.addBindValue(oldest->toMSecsSinceEpoch());
        q.exec();
    }
    db.commit();
    // Counts only snapshot deletes that ran; removed changes are not counted.
    return dropped;
}

qint64 HistoryDatabase::ChangesSince() const
{
    QSqlQuery q(db);
    // With no row in thinned, or a failed query, this is 0: every change is taken as whole.
    return q.exec(QStringLiteral("SELECT changes_before FROM thinned")) && q.next() ? q.value(0).toLongLong() : 0;
}
