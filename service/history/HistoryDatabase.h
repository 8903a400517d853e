#pragma once

#include "HistoryRow.h"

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

private:
    bool Usable();
    void MoveAside();
    bool CreateTables(QString *error);
    bool AddVenueColumn(QString *error);
    static QString Where(const HistoryQuery &query, QVariantList *values);

    const QString path;
    const QString connection;
    QSqlDatabase db;
    QSqlQuery insert;  // prepared once: a change is one row
};
