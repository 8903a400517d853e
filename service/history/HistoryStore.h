#pragma once

#include "HistoryRow.h"

#include <QHash>
#include <QObject>
#include <QThread>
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
    QList<HistoryTally> Tally(const QDateTime &since, const QDateTime &until) const;
    QHash<QString, int> Counts(const QDateTime &since) const;

private:
    QThread thread;
    QObject *onThread;  // what the database's work is queued to
    std::unique_ptr<HistoryDatabase> db;  // used on thread only
};
