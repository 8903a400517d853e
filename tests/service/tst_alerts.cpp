#include "AlertSinks.h"
#include "FactorySettings.h"
#include "Mosquitto.h"
#include "ServiceFixture.h"
#include "SettingsFile.h"

#include <QDir>
#include <QtTest>

namespace {

QString AlertsSection(const HookServer &hook, const QString &extra = {})
{
    return QStringLiteral("[alerts]\noffline-after=2\nvenue=venue1\nwebhook=%1\n%2\n").arg(hook.Url(), extra);
}

} // namespace

class TestAlerts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lostUnitAlertsOnceEachWay();
    void auditBrokerAndDriftIncidents();
    void noPasswordInTheClear();
    void endlessAnswerIsCutOff();
};

void TestAlerts::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/aiosmtpd")), "python3-aiosmtpd is not installed");
}

// A unit pulled away gives one alert by webhook and one mail after offline-after, and
// one of each when it is back for good; coming back for a moment in between gives none.
// The webhook is posted to again until it answers 2xx.
void TestAlerts::lostUnitAlertsOnceEachWay()
{
    HookServer hook(2);
    SmtpSink smtp;
    QTRY_VERIFY_WITH_TIMEOUT(smtp.Listening(), 10000);
    ServiceFixture f(2, AlertsSection(hook, QStringLiteral("smtp=smtp://127.0.0.1:%1\nmail-from=quorin@venue1.example\n"
                                                           "mail-to=manager@venue1.example, tech@venue1.example\n")
                                                .arg(smtp.port)));
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("sam"), QStringLiteral("--role"), QStringLiteral("staff")}), 0);
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(admin, 1), QStringLiteral("online"), 10000);
    QCOMPARE(hook.posts, 0);

    f.Sim(1).Close();
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(admin, 1), QStringLiteral("offline"), 10000);
    QElapsedTimer lost;
    lost.start();
    QTRY_COMPARE_WITH_TIMEOUT(smtp.Mails().size(), 1, 10000);
    QVERIFY2(lost.elapsed() > 1500, "the alert came before offline-after");
    QTRY_COMPARE_WITH_TIMEOUT(hook.taken.size(), 1, 15000);
    QCOMPARE(hook.posts, 3);
    const QJsonObject begun = hook.taken[0];
    QCOMPARE(begun[QStringLiteral("kind")].toString(), QStringLiteral("offline"));
    QCOMPARE(begun[QStringLiteral("state")].toString(), QStringLiteral("begun"));
    QCOMPARE(begun[QStringLiteral("venue")].toString(), QStringLiteral("venue1"));
    QCOMPARE(begun[QStringLiteral("unit")].toString(), QStringLiteral("room2"));
    QVERIFY(begun[QStringLiteral("ended")].isNull());
    QVERIFY(QDateTime::fromString(begun[QStringLiteral("since")].toString(), Qt::ISODate).isValid());
    QCOMPARE(begun[QStringLiteral("link")].toString(), QStringLiteral("http://127.0.0.1:%1/#/unit/room2").arg(f.port));
    const QString mail = smtp.Mails()[0];
    QVERIFY2(mail.contains(QStringLiteral("Subject: [venue1/room2] alert: room2 is offline")) && mail.contains(QStringLiteral("tech@venue1.example"))
                 && mail.contains(begun[QStringLiteral("link")].toString()),
             qPrintable(mail));

    // The open incident is listed for admins only.
    const QJsonArray open = f.Call("GET", QStringLiteral("/api/v1/alerts"), {}, admin).Json()[QStringLiteral("open")].toArray();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0][QStringLiteral("id")], begun[QStringLiteral("id")]);
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/alerts"), {}, f.Login(QStringLiteral("sam"))).status, 403);

    // Back for a moment, lost again: still the one incident. A unit is read whole once it is
    // back, so a few frames into that read it has been back for far less than offline-after.
    f.ReplaceSim(1);
    QTRY_VERIFY_WITH_TIMEOUT(f.Sim(1).Processor().FramesReceived() >= 3, 10000);
    f.Sim(1).Close();
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(admin, 1), QStringLiteral("offline"), 10000);
    f.ReplaceSim(1);
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(admin, 1), QStringLiteral("online"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(hook.taken.size(), 2, 10000);
    QCOMPARE(hook.taken[1][QStringLiteral("state")].toString(), QStringLiteral("ended"));
    QCOMPARE(hook.taken[1][QStringLiteral("id")], begun[QStringLiteral("id")]);
    QTRY_COMPARE_WITH_TIMEOUT(smtp.Mails().size(), 2, 10000);
    QVERIFY(smtp.Mails()[1].contains(QStringLiteral("Subject: [venue1/room2] over: room2 is offline")));
    QTest::qWait(3000);
    QCOMPARE(hook.taken.size(), 2);
    QCOMPARE(smtp.Mails().size(), 2);
    const QJsonObject listed = f.Call("GET", QStringLiteral("/api/v1/alerts"), {}, admin).Json();
    QVERIFY(listed[QStringLiteral("open")].toArray().isEmpty());
    QCOMPARE(listed[QStringLiteral("recent")].toArray().size(), 1);
    QVERIFY(!listed[QStringLiteral("recent")][0][QStringLiteral("ended")].isNull());
}

// A broker away at the start is an incident after offline-after, over once it has been
// reachable as long; drift found at connection and an audit line that cannot be written
// are incidents at once; alerts go out on PREFIX/alerts too.
void TestAlerts::auditBrokerAndDriftIncidents()
{
    const Mosquitto::User service{QStringLiteral("quorind"), QStringLiteral("service-secret")};
    const Mosquitto::User watcher{QStringLiteral("watch"), QStringLiteral("watch-secret")};
    Mosquitto broker({service, watcher}, QStringLiteral("user quorind\ntopic readwrite quorin/#\n\nuser watch\ntopic read #\n"));
    HookServer hook(0);
    QTemporaryDir dir;
    QFile password(dir.filePath(QStringLiteral("mqtt-password")));
    QVERIFY(password.open(QIODevice::WriteOnly) && password.write("service-secret\n") > 0);
    password.close();
    SettingsSnapshot approved = FactorySettings();
    approved.music[0][3] = 14;
    QVERIFY(WriteSettingsFile(dir.filePath(QStringLiteral("golden.txt")), approved, false));
    ServiceFixture f(1, QStringLiteral("audit=/dev/full\n[mqtt]\nurl=mqtt://127.0.0.1:%1\nusername=quorind\npassword-file=%2\n"
                                       "prefix=quorin/venue1\ndiscovery=\n")
                            .arg(broker.port).arg(password.fileName())
                            + AlertsSection(hook),
                     QStringLiteral("golden=%1").arg(dir.filePath(QStringLiteral("golden.txt"))));
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    QTRY_COMPARE_WITH_TIMEOUT(hook.Of(QStringLiteral("drift")).size(), 1, 10000);
    QCOMPARE(hook.Of(QStringLiteral("drift"))[0][QStringLiteral("unit")].toString(), QStringLiteral("room1"));
    QTRY_COMPARE_WITH_TIMEOUT(hook.Of(QStringLiteral("broker")).size(), 1, 10000);
    QVERIFY(hook.Of(QStringLiteral("broker"))[0][QStringLiteral("unit")].isNull());

    QVERIFY(broker.Start());
    QTRY_COMPARE_WITH_TIMEOUT(hook.Of(QStringLiteral("broker")).size(), 2, 15000);
    QCOMPARE(hook.Of(QStringLiteral("broker"))[1][QStringLiteral("state")].toString(), QStringLiteral("ended"));
    Listener alerts(broker, watcher, QStringLiteral("quorin/venue1/alerts"));
    QTest::qWait(1000);  // the listener has subscribed

    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"MIC volume": 33})", admin).status, 503);
    QTRY_COMPARE_WITH_TIMEOUT(hook.Of(QStringLiteral("audit")).size(), 1, 10000);
    const QJsonObject audit = hook.Of(QStringLiteral("audit"))[0];
    QVERIFY(audit[QStringLiteral("text")].toString().contains(QStringLiteral("No space left")));
    QTRY_COMPARE_WITH_TIMEOUT(alerts.Count(QStringLiteral("quorin/venue1/alerts")), 1, 5000);
    QCOMPARE(QJsonDocument::fromJson(alerts.Last(QStringLiteral("quorin/venue1/alerts"))).object(), audit);
    // Another failed line is the same incident.
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"MIC volume": 34})", admin).status, 503);
    const QJsonObject listed = f.Call("GET", QStringLiteral("/api/v1/alerts"), {}, admin).Json();
    QCOMPARE(listed[QStringLiteral("open")].toArray().size(), 2);
    QCOMPARE(listed[QStringLiteral("recent")][0][QStringLiteral("kind")].toString(), QStringLiteral("broker"));
    QCOMPARE(hook.taken.size(), 4);
}

// A mail server that offers no STARTTLS gets no mail when a password would go with it;
// a mail waiting to be tried again does not hold the service when it is stopped.
void TestAlerts::noPasswordInTheClear()
{
    HookServer hook(0);
    SmtpSink smtp;
    QTRY_VERIFY_WITH_TIMEOUT(smtp.Listening(), 10000);
    QTemporaryDir dir;
    QFile password(dir.filePath(QStringLiteral("smtp-password")));
    QVERIFY(password.open(QIODevice::WriteOnly) && password.write("mail-secret\n") > 0);
    password.close();
    ServiceFixture f(1, QStringLiteral("audit=/dev/full\n")
                            + AlertsSection(hook, QStringLiteral("smtp=smtp://127.0.0.1:%1\nsmtp-user=venue1\nsmtp-password-file=%2\n"
                                                                 "mail-from=quorin@venue1.example\nmail-to=tech@venue1.example\n")
                                                      .arg(smtp.port).arg(password.fileName())));
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(admin, 0), QStringLiteral("online"), 10000);
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"MIC volume": 33})", admin).status, 503);
    QTRY_COMPARE_WITH_TIMEOUT(hook.Of(QStringLiteral("audit")).size(), 1, 10000);
    QTest::qWait(2000);
    QCOMPARE(smtp.Mails().size(), 0);
    QElapsedTimer clock;
    clock.start();
    f.Process().terminate();
    QVERIFY(f.Process().waitForFinished(10000));
    QVERIFY(clock.elapsed() < 3000);
}

// A receiver that answers with endless zeros is left at its status: quorind's memory stays
// flat, and the next alert goes out.
void TestAlerts::endlessAnswerIsCutOff()
{
    HookServer hook(0);
    hook.floodFirst = true;
    ServiceFixture f(1, AlertsSection(hook));
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(admin, 0), QStringLiteral("online"), 10000);
    f.Sim(0).Close();
    QTRY_VERIFY_WITH_TIMEOUT(hook.flooded > 0, 15000);
    f.ReplaceSim(0);
    QTRY_COMPARE_WITH_TIMEOUT(hook.taken.size(), 1, 20000);
    QCOMPARE(hook.taken[0][QStringLiteral("state")].toString(), QStringLiteral("ended"));
    QVERIFY2(hook.flooded < (qint64(64) << 20), qPrintable(QString::number(hook.flooded)));
    QFile status(QStringLiteral("/proc/%1/status").arg(f.Process().processId()));
    QVERIFY(status.open(QIODevice::ReadOnly));
    QByteArray rss;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS"))
            rss = line;
    qInfo("quorind after an endless answer cut at %lld bytes: %s", hook.flooded, rss.simplified().constData());
    QVERIFY2(rss.simplified().split(' ').value(1).toLongLong() < 400 * 1024, rss.constData());
}

QTEST_MAIN(TestAlerts)
#include "tst_alerts.moc"
