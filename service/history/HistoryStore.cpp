/*
 * Runs a HistoryDatabase on a thread of its own by queueing every call as a lambda to onThread, an
 * object living on that thread, so the work runs one call at a time in the order it was queued.
 * Writes (Record, Keep, Thin, RecordEvent) are queued without waiting. Open, Spans, Tally, Counts
 * and the snapshot questions block the caller until the answer is ready, so none of them may be
 * called from the history thread itself. Find and Report hand their answer back later through a
 * second queued call. Record gathers rows under the lock, so that one queued WritePending writes
 * every row recorded before it runs.
 */
#include "HistoryStore.h"

#include "HistoryDatabase.h"
#include "ServiceConfig.h"

#include <QPointer>

// The database is made here on the constructing thread but used only on the history thread;
// onThread has no parent, so it can move there and is deleted when the thread finishes.
HistoryStore::HistoryStore(const QString &path) : onThread(new QObject), db(std::make_unique<HistoryDatabase>(path))
{
    thread.setObjectName(QStringLiteral("history"));
    onThread->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, onThread, &QObject::deleteLater);
    thread.start();
}

HistoryStore::~HistoryStore()
{
    // Rows still queued are written before the database closes, on its own thread.
    QMetaObject::invokeMethod(onThread, [this] {
        WritePending();
        db.reset();
    }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

bool HistoryStore::Open(QString *error)
{
    bool opened = false;
    // error is written on the history thread while the caller waits, so the pointer stays valid.
    QMetaObject::invokeMethod(onThread, [&] { opened = db->Open(error); }, Qt::BlockingQueuedConnection);
    return opened;
}

void HistoryStore::Record(const QList<HistoryRow> &rows)
{
    const QMutexLocker locked(&lock);
    pending += rows;
    // If a write is already queued it will take these rows too; otherwise one is queued. For
    // example, three Records made before the thread gets to them lead to one WritePending that
    // writes all of them.
    if (std::exchange(writeQueued, true))
        return;
    QMetaObject::invokeMethod(onThread, [this] { WritePending(); }, Qt::QueuedConnection);
}

template <typename Result>
Result HistoryStore::Ask(const std::function<Result(HistoryDatabase &)> &work) const
{
    Result result;
    // Capturing by reference holds up only because the caller waits; Result must be
    // default-constructible.
    QMetaObject::invokeMethod(onThread, [&] { result = work(*db); }, Qt::BlockingQueuedConnection);
    return result;
}

void HistoryStore::Keep(const Snapshot &snapshot)
{
    // The snapshot is copied into the lambda because the caller does not wait; a failure is only
    // reported on standard error.
    QMetaObject::invokeMethod(onThread, [this, snapshot] { db->Keep(snapshot); }, Qt::QueuedConnection);
}

std::optional<SettingsSnapshot> HistoryStore::At(const QString &room, const QDateTime &time) const
{
    return Ask<std::optional<SettingsSnapshot>>([&](HistoryDatabase &db) { return db.At(room, time); });
}

std::optional<Snapshot> HistoryStore::Latest(const QString &room, const QString &name, const QString &reason) const
{
    return Ask<std::optional<Snapshot>>([&](HistoryDatabase &db) { return db.Latest(room, name, reason); });
}

QList<Snapshot> HistoryStore::Snapshots(const QString &room) const
{
    return Ask<QList<Snapshot>>([&](HistoryDatabase &db) { return db.Snapshots(room); });
}

void HistoryStore::Thin(const QDateTime &now, const SnapshotRetention &retention)
{
    // How many snapshots went is dropped here.
    QMetaObject::invokeMethod(onThread, [this, now, retention] { db->Thin(now, retention); }, Qt::QueuedConnection);
}

QList<SettingSpan> HistoryStore::Spans(const HistoryQuery &query) const
{
    QList<SettingSpan> spans;
    QMetaObject::invokeMethod(onThread, [&] { spans = db->Spans(query); }, Qt::BlockingQueuedConnection);
    return spans;
}

QList<HistoryTally> HistoryStore::Tally(const QDateTime &since, const QDateTime &until) const
{
    QList<HistoryTally> tally;
    QMetaObject::invokeMethod(onThread, [&] { tally = db->Tally(since, until); }, Qt::BlockingQueuedConnection);
    return tally;
}

QHash<QString, int> HistoryStore::Counts(const QDateTime &since) const
{
    QHash<QString, int> counts;
    QMetaObject::invokeMethod(onThread, [&] { counts = db->Counts(since); }, Qt::BlockingQueuedConnection);
    return counts;
}

void HistoryStore::WritePending()
{
    QList<HistoryRow> rows;
    {
        const QMutexLocker locked(&lock);
        // The rows are taken under the lock but written outside it, so Record never waits on the
        // disk. Clearing writeQueued first means rows recorded during this Insert queue a new
        // write.
        rows.swap(pending);
        writeQueued = false;
    }
    if (!rows.isEmpty())
        db->Insert(rows);
}

// Queued behind the WritePending that takes every row recorded before it.
void HistoryStore::Find(const HistoryQuery &query, Found done) const
{
    // query and done are copied in, since the caller returns at once.
    QMetaObject::invokeMethod(onThread, [this, query, done = std::move(done)] {
        const HistoryPage page = db->Find(query);
        // answers lives on the thread that made the store, so done runs there.
        QMetaObject::invokeMethod(&answers, [done, page] { done(page); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void HistoryStore::RecordEvent(const RoomEvent &event)
{
    QMetaObject::invokeMethod(onThread, [this, event] { db->InsertEvent(event); }, Qt::QueuedConnection);
}

void HistoryStore::Report(const ReportAsk &ask, QObject *context, std::function<void(const UsageReport &)> done) const
{
    // context is held as a QPointer: if it is gone by the time the report is ready, done is not
    // called.
    QMetaObject::invokeMethod(onThread, [this, ask, back = QPointer<QObject>(context), done = std::move(done)] {
        const UsageReport report = db->Report(ask);
        if (back)
            QMetaObject::invokeMethod(back, [report, done] { done(report); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}
