// The report's arithmetic over a history written with known times, in a venue eight hours
// east of UTC (ctest sets TZ), so that a day taken in UTC would be caught.

#include "HistoryStore.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A room name holding a double quote and a comma, so the CSV has to wrap it in quotes and double
// the inner quotes, as the last two expected rows show.
const QString Vip = QStringLiteral("Room \"3\", VIP");

// No zone is given, so the text is read as local wall-clock time in the process's zone, eight
// hours east of UTC under the test's TZ.
QDateTime At(const QString &local)
{
    return QDateTime::fromString(local, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Builds one setting-change row at a local time; every row goes from 0 to 1 and passes kind in
// both places that take it, so only time, room, setting, kind and cause vary between rows.
HistoryRow Change(const QString &time, const QString &room, const QString &setting, const QString &kind,
                  const QString &cause = {})
{
    return {At(time), room, setting, 0, 1, kind, kind, {}, cause, {}, {}};
}

// Report answers through a callback on the given context, so a nested event loop runs until the
// callback copies the result and quits; the call blocks until then.
UsageReport ReportOf(const HistoryStore &store, const ReportAsk &ask)
{
    UsageReport report;
    QEventLoop loop;
    store.Report(ask, &loop, [&](const UsageReport &made) {
        report = made;
        loop.quit();
    });
    loop.exec();
    return report;
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void aScriptedEvening();
};

// Six sessions in three rooms on Friday evening, one left from Thursday night, two offline
// spells, caps, scenes and people's changes: each number of Friday and Saturday exactly.
void TestReport::aScriptedEvening()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(QStringLiteral("history.sqlite")));
    QString error;
    QVERIFY2(store.Open(&error), qPrintable(error));
    const QList<std::tuple<QString, QString, QString>> events{
        {"2026-12-03 22:00:00", Vip, "session-open"}, {"2026-12-04 01:00:00", Vip, "session-close"},
        {"2026-12-04 18:00:00", "room1", "session-open"}, {"2026-12-04 20:30:00", "room1", "session-close"},
        {"2026-12-04 19:10:00", "room1", "offline"}, {"2026-12-04 19:25:00", "room1", "online"},
        {"2026-12-04 21:00:00", "room1", "session-open"}, {"2026-12-05 01:30:00", "room1", "session-close"},
        {"2026-12-04 19:00:00", "room2", "session-open"}, {"2026-12-04 22:15:00", "room2", "session-close"},
        {"2026-12-04 22:30:00", "room2", "session-open"}, {"2026-12-04 23:45:00", "room2", "session-close"},
        {"2026-12-04 23:50:00", "room2", "offline"}, {"2026-12-05 00:20:00", "room2", "online"},
        {"2026-12-04 20:00:00", Vip, "session-open"}, {"2026-12-04 23:00:00", Vip, "session-close"},
        {"2026-12-04 23:30:00", Vip, "session-open"}, {"2026-12-05 02:00:00", Vip, "session-close"},
    };
    // Within a room the events are not in time order (room1's offline spell is listed after its
    // first close), so the counts cannot depend on the order rows were recorded in.
    for (const auto &[time, room, event] : events)
        store.RecordEvent({At(time), room, event, QStringLiteral("Wang, 6 guests")});
    store.Record({
        // A recall with a fade: its volume comes when the fade ends, the same recall.
        Change("2026-12-04 18:00:00", "room1", "program", "scene", "party"),
        Change("2026-12-04 18:00:20", "room1", "KTV volume", "scene", "party"),
        Change("2026-12-04 20:10:00", "room1", "MUS volume", "cap", "night"),
        Change("2026-12-04 20:10:00", "room1", "MIC volume", "cap", "night"),
        // The same scene again: a second recall.
        Change("2026-12-04 21:00:00", "room1", "program", "scene", "party"),
        Change("2026-12-04 21:05:00", "room1", "MUS volume", "person"),
        Change("2026-12-05 01:30:00", "room1", "MUS volume", "schedule", "house"),
        Change("2026-12-05 01:30:00", "room1", "mute", "schedule", "house"),
        Change("2026-12-04 19:00:00", "room2", "program", "key", "party"),
        Change("2026-12-04 22:00:00", "room2", "MUS volume", "cap", "night"),
        Change("2026-12-03 23:59:59", "room2", "MUS volume", "panel"),
        Change("2026-12-04 23:59:59", "room2", "MUS volume", "panel"),
        Change("2026-12-05 00:00:00", "room2", "MUS volume", "panel"),
        Change("2026-12-06 00:00:00", "room2", "MUS volume", "panel"),
        Change("2026-12-04 20:00:00", Vip, "program", "scene", "party"),
        Change("2026-12-04 23:30:00", Vip, "program", "scene", "late"),
    });
    // The window is Friday and Saturday: room2's panel rows on Thursday 23:59:59 and Sunday
    // 00:00:00 count on no day, leaving one panel change on each day.
    const UsageReport report = ReportOf(store, {{"room1", "room2", Vip}, QDate(2026, 12, 4), QDate(2026, 12, 5)});

    const QJsonArray rooms = report.Json()[QStringLiteral("rooms")].toArray();
    QCOMPARE(rooms.size(), 3);
    const QJsonObject friday = rooms[0][QStringLiteral("days")][0].toObject();
    QCOMPARE(friday[QStringLiteral("day")].toString(), QStringLiteral("2026-12-04"));
    // room1 on Friday: 18:00 to 20:30 gives 2.5 hours and 21:00 to midnight 3 more, 5.5; the
    // second session's other 1.5 hours land on Saturday, where no session opened.
    QCOMPARE(friday[QStringLiteral("hoursInUse")].toDouble(), 5.5);
    // Three scene rows make two recalls, yet changes.scene counts rows: this 3 matches the CSV's
    // changes_scene, not its scenes_recalled of 2.
    QCOMPARE(friday[QStringLiteral("changes")][QStringLiteral("scene")].toInt(), 3);
    // room2 Friday is 3.25 + 1.25 = 4.5 hours, its 23:50 offline spell split 10 minutes Friday and
    // 20 Saturday; the VIP room gets 1 hour of Thursday's session plus 3 + 0.5 on Friday, but only
    // Friday's two openings as sessions; room1's two 01:30 schedule rows are one Saturday recall.
    QCOMPARE(report.Csv(),
             "room,day,hours_in_use,sessions,minutes_offline,cap_interventions,scenes_recalled,changes_person,"
             "changes_schedule,changes_cap,changes_scene,changes_mqtt,changes_head-office,changes_enforcement,"
             "changes_panel,changes_key\r\n"
             "room1,2026-12-04,5.5,2,15,2,2,1,0,2,3,0,0,0,0,0\r\n"
             "room1,2026-12-05,1.5,0,0,0,1,0,2,0,0,0,0,0,0,0\r\n"
             "room2,2026-12-04,4.5,2,10,1,1,0,0,1,0,0,0,0,1,1\r\n"
             "room2,2026-12-05,0,0,20,0,0,0,0,0,0,0,0,0,1,0\r\n"
             "\"Room \"\"3\"\", VIP\",2026-12-04,4.5,2,0,0,2,0,0,0,2,0,0,0,0,0\r\n"
             "\"Room \"\"3\"\", VIP\",2026-12-05,2,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n");
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
