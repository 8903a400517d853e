#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// A moment as the history says it: local time with its offset.
QString LocalWithOffset(const QDateTime &time);

// One setting of one room changed: by whom or what, from what to what.
struct HistoryRow
{
    QDateTime time;
    QString room;
    QString setting;  // as the editor names it
    std::optional<int> old;  // unknown when the unit could not say
    int value = 0;
    QString actor;  // a person's or the machine's name
    QString kind;  // person, schedule, cap, scene, mqtt, head-office, enforcement, panel
    QString role;  // a person's role
    QString cause;  // the scene or cap behind it
    QString request;  // joins a head office's command to this line
    QString venue;  // at a head office, the venue the room is at; empty for its own rooms

    QJsonObject Json() const;
};

// Which rows a question asks for, newest first.
struct HistoryQuery
{
    QStringList rooms;  // empty: every room
    QDateTime since, until;  // invalid: open
    QString setting, actor;  // empty: any; actor matches a name or a kind
    QString venue;  // empty: any
    qint64 before = 0;  // paging: only rows older than this id
    int limit = 200;
};

struct HistoryPage
{
    QList<HistoryRow> rows;
    qint64 next = 0;  // the before= of the next page, 0 when none
};

// A setting that changed within a span of time: the old of its first row there and the new of its last.
struct SettingSpan
{
    QString setting;
    std::optional<int> first;
    int last = 0;
};

// How many changes one actor made in one room: a person, a key, a cap or scene (cause), the panel.
struct HistoryTally
{
    QString room, kind, actor, role, cause;
    int changes = 0;
};
