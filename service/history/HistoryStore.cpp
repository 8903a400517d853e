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
