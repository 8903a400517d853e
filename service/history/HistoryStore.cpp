#include "HistoryStore.h"

#include "HistoryDatabase.h"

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
    QMetaObject::invokeMethod(onThread, [&] { opened = db->Open(error); }, Qt::BlockingQueuedConnection);
    return opened;
}

void HistoryStore::Record(const QList<HistoryRow> &rows)
{
    const QMutexLocker locked(&lock);
    pending += rows;
    if (std::exchange(writeQueued, true))
        return;
    QMetaObject::invokeMethod(onThread, [this] { WritePending(); }, Qt::QueuedConnection);
}

void HistoryStore::WritePending()
{
    QList<HistoryRow> rows;
    {
        const QMutexLocker locked(&lock);
        rows.swap(pending);
        writeQueued = false;
    }
    if (!rows.isEmpty())
        db->Insert(rows);
}

// Queued behind the WritePending that takes every row recorded before it.
void HistoryStore::Find(const HistoryQuery &query, Found done) const
{
    QMetaObject::invokeMethod(onThread, [this, query, done = std::move(done)] {
        const HistoryPage page = db->Find(query);
        QMetaObject::invokeMethod(&answers, [done, page] { done(page); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}
