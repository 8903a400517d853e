#pragma once

#include "HistoryRow.h"
#include "RoomEvent.h"
#include "UsageReport.h"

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
    void RecordEvent(const RoomEvent &event);
    // Put together on the history's thread, so that a year of rows holds up no answer;
    // done runs on context's thread.
    void Report(const ReportAsk &ask, QObject *context, std::function<void(const UsageReport &)> done) const;

private:
    QThread thread;
    QObject *onThread;  // what the database's work is queued to
    std::unique_ptr<HistoryDatabase> db;  // used on thread only
};
