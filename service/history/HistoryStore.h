#pragma once

#include "HistoryRow.h"
#include "Snapshot.h"

#include <QHash>
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

class HistoryDatabase;

// The history, written on a thread of its own so that no answer waits on the disk.
// A question is answered on that thread too, after every row recorded before it.
class HistoryStore
{
public:
    explicit HistoryStore(const QString &path);
    ~HistoryStore();

    bool Open(QString *error);
    void Record(const QList<HistoryRow> &rows);
    HistoryPage Find(const HistoryQuery &query) const;
    QList<SettingSpan> Spans(const HistoryQuery &query) const;
    // As HistoryDatabase's, on the history's thread.
    void Keep(const Snapshot &snapshot);
    std::optional<SettingsSnapshot> At(const QString &room, const QDateTime &time) const;
    std::optional<Snapshot> Latest(const QString &room, const QString &name, const QString &reason = {}) const;
    QList<Snapshot> Snapshots(const QString &room) const;
    void Thin(const QDateTime &now, const SnapshotRetention &retention);
    QList<HistoryTally> Tally(const QDateTime &since, const QDateTime &until) const;
    QHash<QString, int> Counts(const QDateTime &since) const;

private:
    // work done on the history's thread, after every row and snapshot queued before it.
    template <typename Result>
    Result Ask(const std::function<Result(HistoryDatabase &)> &work) const;

    QThread thread;
    QObject *onThread;  // what the database's work is queued to
    std::unique_ptr<HistoryDatabase> db;  // used on thread only
};
