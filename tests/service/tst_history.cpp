#include "FactorySettings.h"
#include "Mosquitto.h"
#include "ServiceFixture.h"
#include "SettingsFile.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// As a front panel turns it: the unit stores the value and says nothing.
void Panel(SimulatorTerminal &sim, quint8 channel, quint8 value)
{
    for (quint8 b : SettingFrame(UploadOp, ParamBlock::ChannelVolume, 0, channel, value))
        sim.Processor().Receive(b);
}

QJsonArray Changes(ServiceFixture &f, const QString &token, const QString &path)
{
    return f.Call("GET", path, {}, token).Json()[QStringLiteral("changes")].toArray();
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void oneRowPerSettingWithItsActor();
    void aDamagedFileIsMovedAside();
    void anEarlierFileKeepsItsRows();
    void everyOtherWayInOneRowEach();
};

// A cap at connection, a person over HTTP, a scene and the panel: each one row, newest first.
void TestHistory::oneRowPerSettingWithItsActor()
{
    const QTime now = QTime::currentTime();
    const QString cap = QStringLiteral("[cap night]\nfrom=%1\nto=%2\nunits=*\nMUS volume=50\n")
                            .arg(now.addSecs(-60).toString("HH:mm"), now.addSecs(3 * 3600).toString("HH:mm"));
    ServiceFixture f(2, QStringLiteral("watch-seconds=1\n[scene low]\nunits=room1\nKTV volume=45\n") + cap);
    Panel(f.Sim(0), 0, 70);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("vic"), QStringLiteral("--role"), QStringLiteral("viewer"),
                     QStringLiteral("--units"), QStringLiteral("room2")}), 0);
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    const QString room1 = QStringLiteral("/api/v1/units/room1/history");

    QTRY_COMPARE_WITH_TIMEOUT(Changes(f, admin, room1).size(), 1, 10000);

    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"KTV volume": 61})", admin).status, 200);
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/scenes/low/recall"), {}, admin).status, 200);
    Panel(f.Sim(0), 2, 33);
    QTRY_COMPARE_WITH_TIMEOUT(Changes(f, admin, room1 + QStringLiteral("?actor=panel")).size(), 1, 10000);

    const QJsonArray rows = Changes(f, admin, room1);
    QCOMPARE(rows.size(), 4);
    const QList<QStringList> expected{{"panel", "panel", "KTV volume", "45", "33"},
                                      {"scene", "ada", "KTV volume", "61", "45"},
                                      {"person", "ada", "KTV volume", "", "61"},
                                      {"cap", "cap", "MUS volume", "70", "50"}};
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        const QStringList seen{row["kind"].toString(), row["actor"].toString(), row["setting"].toString(),
                               row.contains("old") ? QString::number(row["old"].toInt()) : QString(),
                               QString::number(row["new"].toInt())};
        // An HTTP change's old value is whatever the unit held: not compared.
        QCOMPARE(seen.mid(0, 3), expected[i].mid(0, 3));
        if (!expected[i][3].isEmpty())
            QCOMPARE(seen.mid(3), expected[i].mid(3));
    }
    QCOMPARE(rows[1]["cause"].toString(), QStringLiteral("low"));
    QCOMPARE(rows[2]["role"].toString(), QStringLiteral("admin"));
    QCOMPARE(rows[3]["cause"].toString(), QStringLiteral("night"));

    // Paged, and the whole venue only as far as the caller sees it.
    const QJsonObject first = f.Call("GET", room1 + QStringLiteral("?limit=3"), {}, admin).Json();
    QCOMPARE(first["changes"].toArray().size(), 3);
    const QJsonArray rest = Changes(f, admin, room1 + QStringLiteral("?before=%1").arg(first["before"].toInteger()));
    QCOMPARE(rest.size(), 1);
    QCOMPARE(rest[0]["kind"].toString(), QStringLiteral("cap"));
    const QString viewer = f.Login(QStringLiteral("vic"));
    QCOMPARE(f.Call("GET", room1, {}, viewer).status, 403);
    QVERIFY(Changes(f, viewer, QStringLiteral("/api/v1/history")).isEmpty());
    QCOMPARE(Changes(f, admin, QStringLiteral("/api/v1/history?since=2000-01-01T00:00:00Z")).size(), 4);
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/history?since=yesterday"), {}, admin).status, 400);
}

// Not a database: moved aside with one line, a new history started, the service serving.
void TestHistory::aDamagedFileIsMovedAside()
{
    ServiceFixture f(1);
    QFile damaged(f.Path(QStringLiteral("history.sqlite")));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(8192, '\x5a'));
    damaged.close();
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"KTV volume": 12})", admin).status, 200);
    QCOMPARE(Changes(f, admin, QStringLiteral("/api/v1/units/room1/history")).size(), 1);
    const QStringList aside = QDir(f.Path(QString())).entryList({QStringLiteral("history.sqlite.damaged-*")});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(QFileInfo(f.Path(aside[0])).size(), 8192);
}

// A file from before rooms had venues: its rows are kept and new ones join them.
void TestHistory::anEarlierFileKeepsItsRows()
{
    ServiceFixture f(1);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier"));
        db.setDatabaseName(f.Path(QStringLiteral("history.sqlite")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE changes(id INTEGER PRIMARY KEY, t INTEGER NOT NULL, time TEXT NOT NULL,"
                                      " room TEXT NOT NULL, setting TEXT NOT NULL, old INTEGER, new INTEGER NOT NULL,"
                                      " actor TEXT NOT NULL, kind TEXT NOT NULL, role TEXT, cause TEXT, request TEXT)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO changes VALUES(1, 0, '1970-01-01T00:00:00Z', 'room1', 'KTV volume', 3, 4,"
                                      " 'ada', 'person', 'admin', NULL, NULL)")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"KTV volume": 12})", admin).status, 200);
    const QJsonArray rows = Changes(f, admin, QStringLiteral("/api/v1/units/room1/history"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1][QStringLiteral("new")].toInt(), 4);
}

// The page with its cookie and CSRF token, MQTT (whose request joins a head office's command
// to the row), the schedule, enforcement of the approved values and the panel as a cap's watch
// finds it: each one row with its actor, none twice, and none for a setting set to what it held.
void TestHistory::everyOtherWayInOneRowEach()
{
    const Mosquitto::User service{QStringLiteral("quorind"), QStringLiteral("service-secret")};
    const Mosquitto::User office{QStringLiteral("office"), QStringLiteral("office-secret")};
    Mosquitto broker({service, office}, QStringLiteral("user quorind\ntopic readwrite quorin/#\n\nuser office\ntopic write quorin/+/+/set\n"));
    QVERIFY(broker.Start());
    QTemporaryDir dir;
    SettingsSnapshot approved = FactorySettings();
    approved.music[0][3] = 14;
    QVERIFY(WriteSettingsFile(dir.filePath(QStringLiteral("golden.txt")), approved, false));
    // Only the cap's watch reads the volumes between the changes.
    ServiceFixture f(1, QStringLiteral("watch-seconds=3600\n[mqtt]\nurl=mqtt://127.0.0.1:%1\nusername=quorind\npassword-file=%2\nprefix=quorin/v\nrole=admin\n"
                                      "[scene quiet]\nunits=room1\nMUS volume=25\n[schedule]\n23:00=quiet\n"
                                      "[cap night]\nfrom=22:00\nto=06:00\nunits=*\nMUS volume=60\nwatch-seconds=1\n")
                            .arg(broker.port).arg(broker.PasswordFile(service)),
                     QStringLiteral("golden=%1\nenforce=true").arg(dir.filePath(QStringLiteral("golden.txt"))));
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QVERIFY2(f.UnderClock(QStringLiteral("2027-06-02 22:45:00")), "libfaketime is not installed");
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    const QString room1 = QStringLiteral("/api/v1/units/room1/history");
    QTRY_COMPARE_WITH_TIMEOUT(Changes(f, admin, room1 + QStringLiteral("?actor=enforcement")).size(), 1, 10000);
    // A unit that lost the approved value while the line was down: the check on its return
    // finds it, and enforcement writes back that alone.
    f.ReplaceSim(0);
    QTRY_COMPARE_WITH_TIMEOUT(Changes(f, admin, room1 + QStringLiteral("?actor=enforcement")).size(), 2, 30000);

    QNetworkAccessManager page;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/units/room1/settings").arg(f.port)));
    request.setRawHeader("Cookie", "quorin_session=" + admin.toLatin1());
    request.setRawHeader("X-Quorin-CSRF", f.Call("GET", QStringLiteral("/api/v1/session"), {}, admin).Json()["csrf"].toString().toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> changed(page.post(request, R"({"MIC volume": 33})"));
    QTRY_VERIFY_WITH_TIMEOUT(changed->isFinished(), 10000);
    QCOMPARE(changed->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

    QVERIFY(broker.Publish(office, QStringLiteral("quorin/v/room1/set"), R"({"KTV volume": 21, "MIC volume": 33, "request": "ho-7"})"));
    QTRY_COMPARE_WITH_TIMEOUT(Changes(f, admin, room1 + QStringLiteral("?actor=mqtt")).size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(admin, 0), QStringLiteral("online"), 10000);
    f.SetClock(QStringLiteral("2027-06-02 22:59:58"));
    const bool scheduled = QTest::qWaitFor([&] { return Changes(f, admin, room1 + QStringLiteral("?actor=schedule")).size() == 1; }, 15000);
    QVERIFY2(scheduled, f.Call("GET", QStringLiteral("/api/v1/units"), {}, admin).body.constData());
    Panel(f.Sim(0), 0, 40);
    QTRY_COMPARE_WITH_TIMEOUT(Changes(f, admin, room1 + QStringLiteral("?actor=panel")).size(), 1, 10000);

    const QJsonArray rows = Changes(f, admin, room1);
    const QString factory = QString::number(FactorySettings().music[0][3]);
    const QList<QStringList> expected{{"panel", "panel", "MUS volume", "25", "40", ""},
                                      {"schedule", "schedule", "MUS volume", "20", "25", "quiet"},
                                      {"mqtt", "mqtt", "KTV volume", "", "21", "ho-7"},
                                      {"person", "ada", "MIC volume", "", "33", "admin"},
                                      {"enforcement", "quorind", "", factory, "14", ""},
                                      {"enforcement", "quorind", "", "", "14", ""}};
    QVERIFY2(rows.size() == expected.size(), QJsonDocument(rows).toJson().constData());
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        const QStringList seen{row["kind"].toString(), row["actor"].toString(),
                               expected[i][2].isEmpty() ? QString() : row["setting"].toString(),
                               expected[i][3].isEmpty() ? QString() : QString::number(row["old"].toInt()),
                               QString::number(row["new"].toInt()),
                               row["cause"].toString() + row["request"].toString() + row["role"].toString()};
        QCOMPARE(seen, expected[i]);
    }
    QCOMPARE(rows[4]["setting"], rows[5]["setting"]);
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
