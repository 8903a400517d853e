/*
 * Builds and renders the usage report. UsageReportBuilder sets up one RoomDay per room and local
 * day, then takes room events, which it turns into spells in use and offline, along with per-day
 * change counts and scene change rows. Take moves the finished report out. Json and Csv render the
 * same numbers with the same actor columns, rooms in the order asked and days in order, so entry i
 * of a room's list is the day from plus i days.
 */
#include "UsageReport.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace {

// Every kind of actor a change row names, in the order a report's columns give them.
const QStringList ActorKinds{QStringLiteral("person"), QStringLiteral("schedule"), QStringLiteral("cap"),
                             QStringLiteral("scene"), QStringLiteral("mqtt"), QStringLiteral("head-office"),
                             QStringLiteral("enforcement"), QStringLiteral("panel"), QStringLiteral("key")};

double Hours(qint64 ms)
{
    // Rounds to hundredths of an hour, since 36000 ms is 0.01 h: 5400000 ms gives 150 and so 1.5.
    return std::round(double(ms) / 36000.0) / 100.0;
}

double Minutes(qint64 ms)
{
    // Rounds to tenths of a minute, since 6000 ms is 0.1 min: 95000 ms gives 15.83, rounded to 16,
    // so 1.6.
    return std::round(double(ms) / 6000.0) / 10.0;
}

QString CsvField(const QString &text)
{
    // A field is quoted only when it holds a comma, quote, CR or LF, and inner quotes are doubled,
    // so a"b,c becomes "a""b,c".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

QJsonObject UsageReport::Json() const
{
    QJsonArray roomList;
    for (const QString &room : rooms) {
        QJsonArray dayList;
        // A room missing from days gives an empty list and so no day entries.
        const QVector<RoomDay> &list = days[room];
        for (int i = 0; i < list.size(); ++i) {
            const RoomDay &d = list[i];
            QJsonObject changes;
            for (const QString &kind : ActorKinds)
                changes.insert(kind, d.changes.value(kind));
            dayList.append(QJsonObject{{QStringLiteral("day"), from.addDays(i).toString(Qt::ISODate)},
                                       {QStringLiteral("hoursInUse"), Hours(d.inUseMs)},
                                       {QStringLiteral("sessions"), d.sessions},
                                       {QStringLiteral("minutesOffline"), Minutes(d.offlineMs)},
                                       {QStringLiteral("capInterventions"), d.capInterventions},
                                       {QStringLiteral("scenesRecalled"), d.scenesRecalled},
                                       {QStringLiteral("changes"), changes}});
        }
        roomList.append(QJsonObject{{QStringLiteral("room"), room}, {QStringLiteral("days"), dayList}});
    }
    return {{QStringLiteral("from"), from.toString(Qt::ISODate)},
            {QStringLiteral("to"), to.toString(Qt::ISODate)},
            {QStringLiteral("rooms"), roomList}};
}

QByteArray UsageReport::Csv() const
{
    QStringList header{QStringLiteral("room"), QStringLiteral("day"), QStringLiteral("hours_in_use"),
                       QStringLiteral("sessions"), QStringLiteral("minutes_offline"),
                       QStringLiteral("cap_interventions"), QStringLiteral("scenes_recalled")};
    for (const QString &kind : ActorKinds)
        header << QStringLiteral("changes_") + kind;
    QString csv = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const QString &room : rooms) {
        const QVector<RoomDay> &list = days[room];
        for (int i = 0; i < list.size(); ++i) {
            const RoomDay &d = list[i];
            QStringList fields{CsvField(room), from.addDays(i).toString(Qt::ISODate), QString::number(Hours(d.inUseMs)),
                               QString::number(d.sessions), QString::number(Minutes(d.offlineMs)),
                               QString::number(d.capInterventions), QString::number(d.scenesRecalled)};
            for (const QString &kind : ActorKinds)
                fields << QString::number(d.changes.value(kind));
            csv += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
    }
    return csv.toUtf8();
}

UsageReportBuilder::UsageReportBuilder(const QStringList &rooms, QDate from, QDate to, const QDateTime &now)
    : now(now)
{
    report.from = from;
    report.to = to;
    report.rooms = rooms;
    for (const QString &room : rooms)
        report.days.insert(room, QVector<RoomDay>(int(from.daysTo(to)) + 1));
}

QDateTime UsageReportBuilder::Start() const
{
    return report.from.startOfDay();
}

QDateTime UsageReportBuilder::End() const
{
    // Exclusive end: the midnight that starts the day after to.
    return report.to.addDays(1).startOfDay();
}

QList<QDate> UsageReportBuilder::Days() const
{
    QList<QDate> list;
    for (QDate day = report.from; day <= report.to; day = day.addDays(1))
        list << day;
    return list;
}

RoomDay *UsageReportBuilder::DayOf(const QString &room, const QDateTime &time)
{
    const auto found = report.days.find(room);
    // Days are indexed by local calendar date, with index 0 being from. A room not asked for, or a
    // time outside the window, gives nullptr, and every caller then drops its amount.
    const qint64 index = report.from.daysTo(time.toLocalTime().date());
    if (found == report.days.end() || index < 0 || index >= found->size())
        return nullptr;
    return &(*found)[int(index)];
}

void UsageReportBuilder::AddEvents(const QList<RoomEvent> &events)
{
    QHash<QString, QDateTime> inUse, offline;  // a room's spell open since
    const auto begin = [](QHash<QString, QDateTime> &open, const RoomEvent &event) {
        // A second opening while a spell is open keeps the first start and returns false, so the
        // session is not counted twice.
        if (open.contains(event.room))
            return false;
        open.insert(event.room, event.time);
        return true;
    };
    const auto end = [this](QHash<QString, QDateTime> &open, const RoomEvent &event, qint64 RoomDay::*into) {
        if (open.contains(event.room))
            AddSpell(event.room, open.take(event.room), event.time, into);
    };
    for (const RoomEvent &event : events) {
        // A session is counted only if it opened at or after Start; a session carried in from
        // before the window adds its hours but no session.
        if (event.event == QLatin1String("session-open") && begin(inUse, event) && event.time >= Start()) {
            if (RoomDay *day = DayOf(event.room, event.time))
                ++day->sessions;
        } else if (event.event == QLatin1String("session-close")) {
            // A close with no open spell, such as a leading event saying the session before Start
            // had already closed, adds nothing.
            end(inUse, event, &RoomDay::inUseMs);
        } else if (event.event == QLatin1String("offline")) {
            begin(offline, event);
        } else if (event.event == QLatin1String("online")) {
            end(offline, event, &RoomDay::offlineMs);
        }
    }
    // Spells still open once the events run out last until End, which AddSpell then cuts further
    // at now.
    for (auto open = inUse.cbegin(); open != inUse.cend(); ++open)
        AddSpell(open.key(), open.value(), End(), &RoomDay::inUseMs);
    for (auto open = offline.cbegin(); open != offline.cend(); ++open)
        AddSpell(open.key(), open.value(), End(), &RoomDay::offlineMs);
}

void UsageReportBuilder::AddSpell(const QString &room, QDateTime from, QDateTime to, qint64 RoomDay::*into)
{
    // Cut to the window and to now; a spell lying wholly outside ends with from not before to and
    // adds nothing.
    from = std::max(from, Start());
    to = std::min({to, End(), now});
    while (from < to) {
        // Each piece ends at the next local midnight, so a session from 22:00 to 02:00 adds 2 h to
        // its opening day and 2 h to the next.
        const QDateTime midnight = from.toLocalTime().date().addDays(1).startOfDay();
        const QDateTime piece = std::min(midnight, to);
        if (RoomDay *day = DayOf(room, from))
            day->*into += from.msecsTo(piece);
        from = piece;
    }
}

void UsageReportBuilder::AddChanges(const QString &room, QDate day, const QString &kind, int count)
{
    // Counts arrive per local day, so the day's midnight selects its entry.
    if (RoomDay *d = DayOf(room, day.startOfDay())) {
        d->changes[kind] += count;
        // Changes made by the cap kind also count as cap interventions.
        if (kind == QLatin1String("cap"))
            d->capInterventions += count;
    }
}

void UsageReportBuilder::AddSceneChange(const QString &room, const QDateTime &time, const QString &setting,
                                        const QString &scene)
{
    Recall &latest = recalls[room];
    // The same scene with a setting not yet seen is part of the same recall. For example, rows of
    // scene A for volume and then mute count as one recall, while a second volume row for A starts
    // another.
    if (latest.scene == scene && !latest.settings.contains(setting)) {
        latest.settings << setting;
        return;
    }
    // Anything else starts a new recall, counted on the day of its row.
    latest = {scene, {setting}};
    if (RoomDay *day = DayOf(room, time))
        ++day->scenesRecalled;
}
