#include "HistoryDatabase.h"
#include "NamedSettings.h"
#include "ServiceConfig.h"
#include "ServiceFixture.h"

#include <QJsonArray>
#include <QtTest>
#include <ctime>

class TestMoments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aMomentReadDiffedAndRestored();
    void thinningKeepsWhatItPromises();
    void theNightsSnapshotBySnapshotTime();
};

void TestMoments::initTestCase()
{
    // Local hours and days as the retention counts them, the same on every machine.
    qputenv("TZ", "UTC");
    tzset();
}

// Three settings changed after a moment: the moment gives the old file, the diff names the
// three, and the way back sends exactly their three set frames.
void TestMoments::aMomentReadDiffedAndRestored()
{
    ServiceFixture f(1);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    const QString room = QStringLiteral("/api/v1/units/room1");
    QTRY_COMPARE_WITH_TIMEOUT(f.Call("GET", room + "/snapshots", {}, admin).Json()["snapshots"].toArray().size(), 1, 20000);
    const QByteArray before = f.Call("GET", room + "/backup", {}, admin).body;
    const QString moment = QDateTime::currentDateTime().toOffsetFromUtc(0).toString(Qt::ISODateWithMs);
    QCOMPARE(f.Call("GET", room + "/at?time=2000-01-01T00:00:00Z", {}, admin).Json()["code"].toString(),
             QStringLiteral("no-moment"));

    QStringList changed;
    QJsonObject wanted;
    SimulatedProcessor &unit = f.Sim(0).Processor();
    for (const NamedSetting *s : {&AllNamedSettings()[0], &AllNamedSettings()[7], &AllNamedSettings().last()}) {
        const quint8 now = unit.Value(s->Block(), s->Selector(), s->Address());
        wanted.insert(s->Name(), (now + 1) % (s->Highest() + 1));
        changed << s->Name();
    }
    QCOMPARE(f.Call("POST", room + "/settings", QJsonDocument(wanted).toJson(), admin).status, 200);

    const HttpReply at = f.Call("GET", room + "/at?time=" + QUrl::toPercentEncoding(moment), {}, admin);
    QCOMPARE(at.status, 200);
    QCOMPARE(at.body, before);
    const QJsonObject diff = f.Call("GET", room + "/diff?from=" + QUrl::toPercentEncoding(moment) + "&to=now", {}, admin).Json();
    QStringList named;
    for (const QJsonValue &d : diff["differences"].toArray())
        named << d["setting"].toString();
    QCOMPARE(named, QStringList(changed));

    int sets = 0;
    unit.OnFrame = [&sets](const CommandFrame &frame) { sets += frame[1] == UploadOp || frame[1] == SetOp; };
    const QJsonObject back = f.Call("POST", room + "/restore?time=" + QUrl::toPercentEncoding(moment), {}, admin).Json();
    unit.OnFrame = nullptr;
    QCOMPARE(back["result"].toString(), QStringLiteral("ok"));
    QCOMPARE(back["sent"].toArray().size(), 3);
    QCOMPARE(sets, 3);
    QCOMPARE(f.Call("GET", room + "/backup", {}, admin).body, before);

    // Each change and each setting restored is a row with its actor, a whole restore's too; each
    // restore is kept as a snapshot.
    QCOMPARE(f.Call("POST", room + "/settings", QJsonDocument(wanted).toJson(), admin).status, 200);
    QCOMPARE(f.Call("POST", room + "/restore", before, admin).status, 200);
    const QJsonArray rows = f.Call("GET", room + "/history?actor=ada", {}, admin).Json()["changes"].toArray();
    QCOMPARE(rows.size(), 12);
    QCOMPARE(rows[0]["setting"].toString(), changed.last());
    QCOMPARE(rows[0]["old"].toInt(), wanted[changed.last()].toInt());
    QCOMPARE(f.Call("GET", room + "/snapshots", {}, admin).Json()["snapshots"][0]["reason"].toString(), QStringLiteral("restore"));
    QCOMPARE(f.Call("POST", room + "/snapshots", R"({"name": "friday"})", admin).status, 200);
    QTRY_VERIFY(f.Call("GET", room + "/diff?from=friday&to=" + QUrl::toPercentEncoding(moment), {}, admin)
                    .Json()["differences"].toArray().isEmpty());

    // A moment the room already holds sends nothing and keeps no new image of it.
    const qsizetype images = f.Call("GET", room + "/snapshots", {}, admin).Json()["snapshots"].toArray().size();
    QVERIFY(f.Call("POST", room + "/restore?time=" + QUrl::toPercentEncoding(moment), {}, admin).Json()["sent"].toArray().isEmpty());
    QCOMPARE(f.Call("GET", room + "/snapshots", {}, admin).Json()["snapshots"].toArray().size(), images);
}

// Hourly snapshots over 14 months: the newest of each of the last 48 hours, 30 days and 12
// months stay, and the kept one however old.
void TestMoments::thinningKeepsWhatItPromises()
{
    QTemporaryDir dir;
    HistoryDatabase db(dir.filePath(QStringLiteral("history.sqlite")));
    QString error;
    QVERIFY2(db.Open(&error), qPrintable(error));
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    const QDateTime first = now.addMonths(-14);
    for (QDateTime t = first.addSecs(30 * 60); t < now.addDays(1); t = t.addSecs(3600))
        QVERIFY(db.Keep({t, QStringLiteral("room1"), {}, QStringLiteral("connect"), false, {}}));
    QVERIFY(db.Keep({first, QStringLiteral("room1"), QStringLiteral("opening"), QStringLiteral("named"), true, {}}));
    QVERIFY(db.Insert({{first.addDays(1), QStringLiteral("room1"), QStringLiteral("mute"), 0, 1, QStringLiteral("ada"),
                        QStringLiteral("person"), {}, {}, {}, {}}}));

    db.Thin(now, SnapshotRetention{});
    QList<QDateTime> left;
    for (const Snapshot &s : db.Snapshots(QStringLiteral("room1")))
        if (s.time <= now && !s.kept)
            left.prepend(s.time);
    // 47 hours (12:00 has none yet), 27 more days' last hour, 10 more months' last hour.
    QCOMPARE(left.size(), 47 + 27 + 10);
    QCOMPARE(left.last(), QDateTime(now.date(), QTime(11, 30)));
    QCOMPARE(left[left.size() - 47], QDateTime(now.date().addDays(-2), QTime(13, 30)));
    QCOMPARE(left[left.size() - 48], QDateTime(now.date().addDays(-3), QTime(23, 30)));
    QCOMPARE(left.first(), QDateTime(QDate(2025, 7, 31), QTime(23, 30)));
    QVERIFY(db.Latest(QStringLiteral("room1"), QStringLiteral("opening")));
    // The future's snapshots are not thinned; a moment before the kept year cannot be rebuilt.
    QCOMPARE(db.Snapshots(QStringLiteral("room1")).size(), left.size() + 1 + 24);
    QVERIFY(!db.At(QStringLiteral("room1"), first.addDays(2)));
    QVERIFY(db.At(QStringLiteral("room1"), now));
    QVERIFY(db.Find({}).rows.isEmpty());
}

// At snapshot= by the service's own clock, each room's settings are kept as the night's.
void TestMoments::theNightsSnapshotBySnapshotTime()
{
    ServiceFixture f(1, QStringLiteral("snapshot=03:00"));
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QVERIFY2(f.UnderClock(QStringLiteral("2027-01-01 02:50:00")), "libfaketime is not installed");
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    const auto newest = [&] {
        return f.Call("GET", QStringLiteral("/api/v1/units/room1/snapshots"), {}, admin).Json()["snapshots"][0].toObject();
    };
    QTRY_COMPARE_WITH_TIMEOUT(newest()["reason"].toString(), QStringLiteral("connect"), 10000);
    f.SetClock(QStringLiteral("2027-01-01 02:59:58"));
    QTRY_COMPARE_WITH_TIMEOUT(newest()["reason"].toString(), QStringLiteral("nightly"), 10000);
    QVERIFY(newest()["time"].toString().startsWith(QStringLiteral("2027-01-01T03:00:0")));
}

QTEST_MAIN(TestMoments)
#include "tst_moments.moc"
