#pragma once

#include "HistoryRow.h"
#include "Snapshot.h"
#include "RoomEventTable.h"
#include "UsageReport.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// The history's SQLite file, used from one thread only: the one that opened it.
class HistoryDatabase
{
public:
    explicit HistoryDatabase(QString path);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase &) = delete;
    HistoryDatabase &operator=(const HistoryDatabase &) = delete;

    // A file that cannot be read as a history is moved aside, said in one line on
    // standard error, and a new one started; false only when none can be.
    bool Open(QString *error);
    bool Insert(const QList<HistoryRow> &rows);
    HistoryPage Find(const HistoryQuery &query) const;
    // Each setting that changed within what query asks, by name.
    QList<SettingSpan> Spans(const HistoryQuery &query) const;
    // From since (open when invalid) until until: per room, per actor, the most first.
    QList<HistoryTally> Tally(const QDateTime &since, const QDateTime &until) const;
    // Per room, the changes from since on (every change when invalid).
    QHash<QString, int> Counts(const QDateTime &since) const;

    // Snapshots (HistorySnapshots.cpp).
    bool Keep(const Snapshot &snapshot);
    // The room's settings at time: its latest snapshot at or before it, with the changes
    // recorded after that snapshot up to time; nothing when no snapshot is that old, or
    // the changes after it were thinned away.
    std::optional<SettingsSnapshot> At(const QString &room, const QDateTime &time) const;
    // The newest snapshot of room named name, or of reason when name is empty.
    std::optional<Snapshot> Latest(const QString &room, const QString &name, const QString &reason = {}) const;
    // Newest first, without their settings.
    QList<Snapshot> Snapshots(const QString &room) const;
    // Each room's snapshots thinned by age at now (see Thinned), and the changes from
    // before the oldest period retention keeps dropped; how many snapshots went.
    int Thin(const QDateTime &now, const SnapshotRetention &retention);
    bool InsertEvent(const RoomEvent &event) { return events.Insert(event); }
    UsageReport Report(const ReportAsk &ask) const;

private:
    bool Usable();
    void MoveAside();
    bool CreateTables(QString *error);
    bool AddVenueColumn(QString *error);
    static QString Where(const HistoryQuery &query, QVariantList *values);
    qint64 ChangesSince() const;  // the changes are whole from this time on (ms)

    const QString path;
    const QString connection;
    QSqlDatabase db;
    QSqlQuery insert;  // prepared once: a change is one row
    RoomEventTable events;
};
