#pragma once

#include "RoomEvent.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QVector>

// How the rooms were used, room by room and day by day over the venue's local days.
struct RoomDay
{
    qint64 inUseMs = 0;
    int sessions = 0;  // opened that day
    qint64 offlineMs = 0;
    int capInterventions = 0;  // settings a cap brought down
    int scenesRecalled = 0;
    QHash<QString, int> changes;  // by actor kind
};

struct UsageReport
{
    QDate from, to;  // both days included
    QStringList rooms;
    QHash<QString, QVector<RoomDay>> days;  // by room, one per day from from

    QJsonObject Json() const;
    QByteArray Csv() const;  // RFC 4180: a header line, one row per room and day, CRLF
};

// A report asked for: these rooms, these local days.
struct ReportAsk
{
    QStringList rooms;
    QDate from, to;
};

// Puts a report together from the history's rows and events. A spell (a session, a time
// offline) is cut at the window's ends and at now, and split at each local midnight it
// crosses; a session is counted on the day it opened.
class UsageReportBuilder
{
public:
    UsageReportBuilder(const QStringList &rooms, QDate from, QDate to, const QDateTime &now);

    QDateTime Start() const;  // the first day's midnight
    QDateTime End() const;  // the midnight after the last day
    QList<QDate> Days() const;

    // Each room's events oldest first, each led by its last ones before Start().
    void AddEvents(const QList<RoomEvent> &events);
    void AddChanges(const QString &room, QDate day, const QString &kind, int count);
    // A change a scene made, in the order they were made. One recall's rows name the same
    // scene, each setting once: a setting again, or another scene, is the next recall.
    void AddSceneChange(const QString &room, const QDateTime &time, const QString &setting, const QString &scene);

    UsageReport Take() { return std::move(report); }

private:
    RoomDay *DayOf(const QString &room, const QDateTime &time);
    void AddSpell(const QString &room, QDateTime from, QDateTime to, qint64 RoomDay::*into);

    UsageReport report;
    QDateTime now;
    struct Recall
    {
        QString scene;
        QStringList settings;
    };
    QHash<QString, Recall> recalls;  // each room's latest
};
