#include "HistoryStore.h"

#include "HistoryDatabase.h"

#include <QPointer>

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
    QMetaObject::invokeMethod(onThread, [this] { db.reset(); }, Qt::BlockingQueuedConnection);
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
    QMetaObject::invokeMethod(onThread, [this, rows] { db->Insert(rows); }, Qt::QueuedConnection);
}

HistoryPage HistoryStore::Find(const HistoryQuery &query) const
{
    HistoryPage page;
    QMetaObject::invokeMethod(onThread, [&] { page = db->Find(query); }, Qt::BlockingQueuedConnection);
    return page;
}

void HistoryStore::RecordEvent(const RoomEvent &event)
{
    QMetaObject::invokeMethod(onThread, [this, event] { db->InsertEvent(event); }, Qt::QueuedConnection);
}

void HistoryStore::Report(const ReportAsk &ask, QObject *context, std::function<void(const UsageReport &)> done) const
{
    QMetaObject::invokeMethod(onThread, [this, ask, back = QPointer<QObject>(context), done = std::move(done)] {
        const UsageReport report = db->Report(ask);
        if (back)
            QMetaObject::invokeMethod(back, [report, done] { done(report); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}
