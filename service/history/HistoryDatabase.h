#pragma once

#include "HistoryRow.h"
#include "RoomEventTable.h"
#include "UsageReport.h"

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
    bool InsertEvent(const RoomEvent &event) { return events.Insert(event); }
    UsageReport Report(const ReportAsk &ask) const;

private:
    bool Usable();
    void MoveAside();
    bool CreateTables(QString *error);

    const QString path;
    const QString connection;
    QSqlDatabase db;
    QSqlQuery insert;  // prepared once: a change is one row
    RoomEventTable events;
};
