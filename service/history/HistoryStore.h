#pragma once

#include "HistoryRow.h"
#include "Snapshot.h"
#include "RoomEvent.h"
#include "UsageReport.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

class HistoryDatabase;

// The history, written on a thread of its own so that neither a change nor an answer
// waits on the disk. Rows recorded while the thread writes are written next, together,
// in one transaction. A question is answered on that thread too, after every row
// recorded before it.
class HistoryStore
{
public:
    explicit HistoryStore(const QString &path);
    ~HistoryStore();

    bool Open(QString *error);
    void Record(const QList<HistoryRow> &rows);
    // done gets the page on the thread that made the store.
    using Found = std::function<void(const HistoryPage &page)>;
    void Find(const HistoryQuery &query, Found done) const;
    QList<SettingSpan> Spans(const HistoryQuery &query) const;
    // As HistoryDatabase's, on the history's thread.
    void Keep(const Snapshot &snapshot);
    std::optional<SettingsSnapshot> At(const QString &room, const QDateTime &time) const;
    std::optional<Snapshot> Latest(const QString &room, const QString &name, const QString &reason = {}) const;
    QList<Snapshot> Snapshots(const QString &room) const;
    void Thin(const QDateTime &now, const SnapshotRetention &retention);
    QList<HistoryTally> Tally(const QDateTime &since, const QDateTime &until) const;
    QHash<QString, int> Counts(const QDateTime &since) const;
    void RecordEvent(const RoomEvent &event);
    // Put together on the history's thread, so that a year of rows holds up no answer;
    // done runs on context's thread.
    void Report(const ReportAsk &ask, QObject *context, std::function<void(const UsageReport &)> done) const;

private:
    // work done on the history's thread, after every row and snapshot queued before it.
    template <typename Result>
    Result Ask(const std::function<Result(HistoryDatabase &)> &work) const;
    // On thread: every row recorded so far, in one transaction.
    void WritePending();

    QThread thread;
    QObject *onThread;  // what the database's work is queued to
    mutable QObject answers;  // on the maker's thread, where each found page is handed over
    std::unique_ptr<HistoryDatabase> db;  // used on thread only
    QMutex lock;
    QList<HistoryRow> pending;  // under lock, as is:
    bool writeQueued = false;  // a WritePending is on its way that will take pending
};
