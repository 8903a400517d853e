#include "AlertSinks.h"
#include "ServiceFixture.h"

#include <QtTest>

namespace {

// As a front panel turns it: the unit stores the value and says nothing.
void Panel(SimulatorTerminal &sim, quint8 channel, quint8 value)
{
    for (quint8 b : SettingFrame(UploadOp, ParamBlock::ChannelVolume, 0, channel, value))
        sim.Processor().Receive(b);
}

QString MailTo(const SmtpSink &smtp)
{
    return QStringLiteral("[alerts]\nvenue=venue1\nsmtp=smtp://127.0.0.1:%1\nmail-from=quorin@venue1.example\n"
                          "mail-to=manager@venue1.example\n").arg(smtp.port);
}

} // namespace

class TestDigest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aNightGivesOneDigest();
    void aQuietNightGivesNone();
};

void TestDigest::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/aiosmtpd")), "python3-aiosmtpd is not installed");
}

// Changes by two people and at a panel: at 08:00 one mail and one post, per room and actor;
// the counts start again from it, a restart just after sends nothing more, and one after a
// missed 08:00 sends that digest.
void TestDigest::aNightGivesOneDigest()
{
    SmtpSink smtp;
    HookServer hook(0);
    QTRY_VERIFY_WITH_TIMEOUT(smtp.Listening(), 10000);
    ServiceFixture f(2, QStringLiteral("watch-seconds=1\n") + MailTo(smtp) + QStringLiteral("webhook=%1\n").arg(hook.Url()));
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("sam"), QStringLiteral("--role"), QStringLiteral("staff"),
                     QStringLiteral("--units"), QStringLiteral("room2")}), 0);
    QVERIFY2(f.UnderClock(QStringLiteral("2027-01-01 07:50:00")), "libfaketime is not installed");
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    const QString staff = f.Login(QStringLiteral("sam"));
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(admin, 0), QStringLiteral("online"), 10000);
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"KTV volume": 40})", admin).status, 200);
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"MIC volume": 41})", admin).status, 200);
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/units/room2/settings"), R"({"MUS volume": 42})", staff).status, 200);
    Panel(f.Sim(0), 0, 43);
    const auto counts = [&f](const QString &token) -> const QJsonObject {
        return f.Call("GET", QStringLiteral("/api/v1/history/counts"), {}, token).Json();
    };
    QTRY_COMPARE_WITH_TIMEOUT(counts(admin)["rooms"]["room1"].toInt(), 3, 10000);
    QVERIFY(counts(admin)["since"].isNull());
    QCOMPARE(counts(staff)["rooms"].toObject(), (QJsonObject{{"room2", 1}}));

    f.SetClock(QStringLiteral("2027-01-01 07:59:58"));
    QTRY_COMPARE_WITH_TIMEOUT(smtp.Mails().size(), 1, 10000);
    const QString mail = smtp.Mails()[0];
    for (const QString &expected : {QStringLiteral("Subject: [venue1] digest: 4 changes in 2 rooms since 2026-12-31 08:00"),
                                    QStringLiteral("room1: 3 changes — 2 by ada (admin), 1 at the panel\n"
                                                   "room2: 1 change — 1 by sam (staff)\n")})
        QVERIFY2(mail.contains(expected), qPrintable(mail));
    QTRY_COMPARE_WITH_TIMEOUT(hook.Of(QStringLiteral("digest")).size(), 1, 10000);
    const QJsonObject post = hook.Of(QStringLiteral("digest"))[0];
    QCOMPARE(post["rooms"]["room1"]["by"][0]["actor"].toString(), QStringLiteral("ada"));
    const QJsonObject after = counts(admin);
    QVERIFY2(after["since"].toString().startsWith(QStringLiteral("2027-01-01T08:00:0")), qPrintable(after["since"].toString()));
    QCOMPARE(after["rooms"].toObject(), (QJsonObject{{"room1", 0}, {"room2", 0}}));

    f.Stop();
    QVERIFY(f.Start());
    QCOMPARE(counts(admin)["since"], after["since"]);
    QTest::qWait(2000);
    QCOMPARE(smtp.Mails().size(), 1);
    QCOMPARE(hook.Of(QStringLiteral("digest")).size(), 1);

    // Down at the next 08:00, up at 08:30: that digest is sent at the start, from the last one on.
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(admin, 0), QStringLiteral("online"), 10000);
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"KTV volume": 44})", admin).status, 200);
    f.Stop();
    f.SetClock(QStringLiteral("2027-01-02 08:30:00"));
    QVERIFY(f.Start());
    QTRY_COMPARE_WITH_TIMEOUT(smtp.Mails().size(), 2, 10000);
    QVERIFY2(smtp.Mails()[1].contains(QStringLiteral("Changes since 2027-01-01 08:00:\n\nroom1: 1 change — 1 by ada (admin)\n\n")),
             qPrintable(smtp.Mails()[1]));
}

// Nothing changed overnight: the digest's moment passes and no mail is sent.
void TestDigest::aQuietNightGivesNone()
{
    SmtpSink smtp;
    QTRY_VERIFY_WITH_TIMEOUT(smtp.Listening(), 10000);
    ServiceFixture f(1, MailTo(smtp) + QStringLiteral("language=zh\n"));
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QVERIFY2(f.UnderClock(QStringLiteral("2027-01-01 07:59:55")), "libfaketime is not installed");
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.Call("GET", QStringLiteral("/api/v1/history/counts"), {}, admin).Json()["since"].isNull(), 15000);
    QTest::qWait(2000);
    QCOMPARE(smtp.Mails().size(), 0);
}

QTEST_MAIN(TestDigest)
#include "tst_digest.moc"
