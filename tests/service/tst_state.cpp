/*
 * Integration tests of what the service keeps on disk and what it reports: stored login sessions
 * across restarts, a damaged sessions file, the drift badge against verify, enforcement when the
 * audit log cannot be written, and a metrics page checked by promtool and against the packaged
 * alerting rules and dashboard. Helpers set values inside the simulated unit behind the service's
 * back (Preset), read the units list and its drift badge (Unit, Badge), run verify (Verified),
 * count change frames the unit received (ChangeFrames), and post with a cookie and a CSRF header
 * as a browser would (CookieCall).
 */
#include "ServiceFixture.h"

#include "FactorySettings.h"
#include "SettingsFile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Feeds the bytes of one upload frame straight into the simulator's processor, so the unit holds
// the value without the service having sent it.
void Preset(SimulatorTerminal &sim, ParamBlock block, quint8 selector, quint8 address, quint8 value)
{
    for (quint8 b : SettingFrame(UploadOp, block, selector, address, value))
        sim.Processor().Receive(b);
}

QJsonObject Unit(ServiceFixture &f, const QString &token)
{
    return f.Call("GET", QStringLiteral("/api/v1/units"), {}, token).Json()[QStringLiteral("units")][0].toObject();
}

// toInt(-1) yields -1 when drift is absent or not a number, so a wait for 0 or 2 cannot pass
// before the badge exists.
int Badge(ServiceFixture &f, const QString &token)
{
    return Unit(f, token)[QStringLiteral("drift")].toInt(-1);
}

int Verified(ServiceFixture &f, const QString &token)
{
    const HttpReply verify = f.Call("GET", QStringLiteral("/api/v1/units/room1/verify"), {}, token);
    // -1 on any status other than 200, so a failed verify never reads as zero differences.
    return verify.status == 200 ? int(verify.Json()[QStringLiteral("differences")].toArray().size()) : -1;
}

// Frames that would change the unit: sets, upload frames and an upload's close.
int ChangeFrames(SimulatorTerminal &sim)
{
    // Each byte equal to FrameStart begins a six-byte frame: i += 5 plus the loop's ++i moves past
    // it, so a frame at 0 puts the next check at 6. The bound i + 6 <= size leaves out a partial
    // frame at the end.
    const QByteArray received = sim.Received();
    int found = 0;
    for (qsizetype i = 0; i + 6 <= received.size(); ++i)
        if (quint8(received[i]) == FrameStart) {
            const quint8 op = quint8(received[i + 1]);
            // A bool adds 1 when the op code is one of the three changing ones.
            found += op == UploadOp || op == SetOp || op == UploadEndOp;
            i += 5;
        }
    return found;
}

// A change made with the browser's cookie and the page's CSRF token.
int CookieCall(ServiceFixture &f, const QString &path, const QString &token, const QByteArray &csrf)
{
    // Returns 0 if no reply arrives within 10 seconds, a value that matches no HTTP status the
    // tests expect.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(f.port).arg(path)));
    request.setRawHeader("Cookie", "quorin_session=" + token.toLatin1());
    request.setRawHeader("X-Quorin-CSRF", csrf);
    QNetworkReply *reply = network.post(request, QByteArray());
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
        return 0;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status;
}

} // namespace

// What outlives a restart of the service, and what the service says of its units and of itself.
class TestState : public QObject
{
    Q_OBJECT

private slots:
    void sessionsOutliveARestartButNotTheirAccount();
    void aDamagedSessionsFileIsRefused();
    void driftBadgeIsWhatVerifyFinds();
    void enforcementWaitsForTheAuditLog();
    void metricsAreWhatPrometheusAndTheRulesRead();
};

void TestState::sessionsOutliveARestartButNotTheirAccount()
{
    ServiceFixture f(1);
    // Three admins with three fates: ada keeps her session, vic's account is deleted and added
    // again while the service is down, and sam logs out.
    for (const char *name : {"ada", "vic", "sam"})
        QCOMPARE(f.User({QStringLiteral("add"), QString::fromLatin1(name), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    // A zone at +08:00, so the audit times below must show that offset.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Shanghai"));
    f.Process().setProcessEnvironment(env);
    QVERIFY(f.Start());
    // A direct login so that the csrf value in the reply is at hand.
    const QJsonObject login = QJsonDocument::fromJson(
        f.Call("POST", QStringLiteral("/api/v1/login"), R"({"user":"ada","password":"venue-secret"})").body).object();
    const QString ada = login[QStringLiteral("token")].toString(), vic = f.Login(QStringLiteral("vic")),
                  sam = f.Login(QStringLiteral("sam"));
    const QByteArray csrf = login[QStringLiteral("csrf")].toString().toLatin1();
    QTRY_COMPARE_WITH_TIMEOUT(Unit(f, ada)[QStringLiteral("state")].toString(), QStringLiteral("online"), 10000);
    // This change writes an audit line in the venue's zone, checked later as entries[1].
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"MIC volume": 30})", ada).status, 200);
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/logout"), {}, sam).status, 200);
    f.Stop();

    QFile stored(f.Path(QStringLiteral("sessions.json")));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray held = stored.readAll();
    // The raw tokens and CSRF value must not appear in the stored file.
    QVERIFY(!held.contains(ada.toLatin1()) && !held.contains(vic.toLatin1()) && !held.contains(csrf));
    // Masks out owner read and write; any permission left fails the test, e.g. 0640 leaves group
    // read.
    QCOMPARE(QFileInfo(stored).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
             QFile::Permissions());
    // Removed while the service was down.
    QCOMPARE(f.User({QStringLiteral("del"), QStringLiteral("vic")}), 0);
    // Same name, new account: the old session must not carry over, hence the 401 for vic below.
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("vic"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);

    QVERIFY(f.Start());
    // ada's session came back from the file with its CSRF value unchanged.
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/session"), {}, ada).Json()[QStringLiteral("csrf")].toString().toLatin1(), csrf);
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/units"), {}, vic).status, 401);
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/units"), {}, sam).status, 401);
    // Times in the venue's own zone, the line written in UTC before as well.
    QFile log(f.Path(QStringLiteral("audit.log")));
    QVERIFY(log.open(QIODevice::Append));
    log.write(R"({"user":"old","unit":"room1","setting":"MUS volume","result":"ok","time":"2026-12-11T14:50:10.000Z"})" "\n");
    log.close();
    const QJsonArray entries = f.Call("GET", QStringLiteral("/api/v1/audit"), {}, ada).Json()[QStringLiteral("entries")].toArray();
    // The appended line is listed first, and its UTC time 14:50:10Z is shown as 22:50:10+08:00.
    QCOMPARE(entries[0][QStringLiteral("time")].toString(), QStringLiteral("2026-12-11T22:50:10.000+08:00"));
    QVERIFY2(entries[1][QStringLiteral("time")].toString().endsWith(QStringLiteral("+08:00")), qPrintable(entries[1][QStringLiteral("time")].toString()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Lines the service writes itself carry the +08:00 offset in the file, not only in the API
    // reply.
    QVERIFY(log.readAll().contains("+08:00\""));

    // The page's own token still guards a change made with the cookie; logging out stays done.
    QCOMPARE(CookieCall(f, QStringLiteral("/api/v1/logout"), ada, "wrong"), 403);
    // The cookie alone is not enough: a wrong CSRF header gets 403, the right one 200, and after
    // the restart below the logged-out token still gets 401.
    QCOMPARE(CookieCall(f, QStringLiteral("/api/v1/logout"), ada, csrf), 200);
    f.Stop();
    QVERIFY(f.Start());
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/units"), {}, ada).status, 401);
}

void TestState::aDamagedSessionsFileIsRefused()
{
    ServiceFixture f(1);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    // One document that is valid JSON but not of the expected shape, and one cut off in the middle
    // of a key; each must be set aside with a warning.
    for (const QByteArray &content : {QByteArray(R"({"users": []})"), QByteArray(R"({"quorind-sessions": 1, "sessions": [{"tok)")}) {
        QFile file(f.Path(QStringLiteral("sessions.json")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        QProcess service;
        // Run directly so its standard error can be read until it reports listening.
        service.start(QStringLiteral(QUORIND), {QStringLiteral("--config"), f.ConfigPath()});
        QByteArray said;
        // Standard error arrives in pieces, so reads are gathered before the search.
        QTRY_VERIFY_WITH_TIMEOUT((said += service.readAllStandardError()).contains("listening on"), 10000);
        QVERIFY2(said.contains("not a sessions file of this service; starting with no sessions"), said.constData());
        // Logins still work once the file has been set aside.
        QVERIFY(!f.Login(QStringLiteral("ada")).isEmpty());
        service.terminate();
        QVERIFY(service.waitForFinished(10000));
        // SIGTERM must end the service with exit code 0.
        QCOMPARE(service.exitCode(), 0);
    }
}

void TestState::driftBadgeIsWhatVerifyFinds()
{
    QTemporaryDir dir;
    const QString golden = dir.filePath(QStringLiteral("golden.txt"));
    QVERIFY(WriteSettingsFile(golden, FactorySettings(), false));
    ServiceFixture f(1, {}, QStringLiteral("golden=%1").arg(golden));
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    // Two of MIC3's parameters are set two above the factory value before start, which should give
    // a badge of 2.
    for (int p = 1; p <= 2; ++p)
        Preset(f.Sim(0), ParamBlock::MicParam, 2, MicParams[p].address, quint8(FactorySettings().mic[2][p] + 2));
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    QTRY_COMPARE_WITH_TIMEOUT(Badge(f, admin), 2, 20000);

    const HttpReply repair = f.Call("POST", QStringLiteral("/api/v1/units/room1/repair"), {}, admin);
    // Repair writes back both drifted values, after which the badge and verify agree on 0.
    QCOMPARE(repair.Json()[QStringLiteral("repaired")].toInt(), 2);
    QTRY_COMPARE(Badge(f, admin), 0);
    QCOMPARE(Verified(f, admin), 0);

    // An admin's own change of a protected setting is drift too, and so is what verify finds behind the service's back.
    const QByteArray change = "{\"MIC3 134Hz\": " + QByteArray::number(FactorySettings().mic[2][1] + 1) + "}";
    // A change made through the service to a protected setting raises the badge to 1, and verify
    // finds the same one.
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), change, admin).status, 200);
    QTRY_COMPARE(Badge(f, admin), 1);
    QCOMPARE(Verified(f, admin), 1);
    // Set behind the service's back: verify reads the unit at once and finds 2, while the badge
    // follows only later, hence QTRY.
    Preset(f.Sim(0), ParamBlock::MicParam, 2, MicParams[3].address, quint8(FactorySettings().mic[2][3] + 2));
    QCOMPARE(Verified(f, admin), 2);
    QTRY_COMPARE(Badge(f, admin), 2);
}

// The approved values are written back only on the path of any change: with no audit line
// nothing reaches the unit, and its drift shows.
void TestState::enforcementWaitsForTheAuditLog()
{
    QTemporaryDir dir;
    const QString golden = dir.filePath(QStringLiteral("golden.txt"));
    QVERIFY(WriteSettingsFile(golden, FactorySettings(), false));
    // Writes to /dev/full fail, so every audit line is lost; enforce=true asks for approved values
    // to be written back.
    ServiceFixture f(1, QStringLiteral("audit=/dev/full"), QStringLiteral("golden=%1\nenforce=true").arg(golden));
    const quint8 drifted = quint8(FactorySettings().mic[2][1] + 2);
    Preset(f.Sim(0), ParamBlock::MicParam, 2, MicParams[1].address, drifted);
    QVERIFY(f.Start());
    // The drift shows, and the audit failure counter at 1 tells that the write-back was stopped at
    // the audit step.
    QTRY_VERIFY_WITH_TIMEOUT(f.Call("GET", QStringLiteral("/metrics")).body.contains("quorin_unit_drift_settings{unit=\"room1\"} 1\n"),
                             20000);
    QVERIFY(f.Call("GET", QStringLiteral("/metrics")).body.contains("\nquorin_audit_write_failures_total 1\n"));
    // No set, upload or upload-close frame reached the unit, and the drifted value is still there.
    QCOMPARE(ChangeFrames(f.Sim(0)), 0);
    QCOMPARE(f.Sim(0).Processor().Value(ParamBlock::MicParam, 2, MicParams[1].address), drifted);
}

void TestState::metricsAreWhatPrometheusAndTheRulesRead()
{
    QTemporaryDir dir;
    const QString golden = dir.filePath(QStringLiteral("golden.txt"));
    QVERIFY(WriteSettingsFile(golden, FactorySettings(), false));
    // Audit writes fail here too, so a settings change must be turned away.
    ServiceFixture f(1, QStringLiteral("audit=/dev/full"), QStringLiteral("golden=%1").arg(golden));
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    QTRY_COMPARE_WITH_TIMEOUT(Badge(f, admin), 0, 20000);
    // 503 because the change cannot be audited.
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"MIC volume": 30})", admin).status, 503);
    const QByteArray metrics = f.Call("GET", QStringLiteral("/metrics")).body;
    QVERIFY2(metrics.contains("\nquorin_audit_write_failures_total 1\n"), metrics.constData());

    QProcess promtool;
    // check metrics reads the page from standard input.
    promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
    QVERIFY2(promtool.waitForStarted(), "promtool is in Debian's prometheus package");
    promtool.write(metrics);
    promtool.closeWriteChannel();
    QVERIFY(promtool.waitForFinished(10000));
    const QByteArray said = promtool.readAllStandardOutput() + promtool.readAllStandardError();
    // Any output, warnings included, fails the check, not only a nonzero exit code.
    QVERIFY2(promtool.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());

    // Every series the alerting rules and the dashboard ask for is one quorind gives.
    for (const char *file : {"quorin-rules.yml", "quorin-dashboard.json"}) {
        // The rules and dashboard are read from the source tree, so a renamed series fails this
        // test.
        QFile read(QStringLiteral(QUORIN_SOURCE "/packaging/prometheus/") + QLatin1String(file));
        QVERIFY(read.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(read.readAll());
        // The pattern stops at the first character outside lowercase letters and underscores, so a
        // label brace or a digit ends a name.
        for (const QRegularExpressionMatch &name : QRegularExpression(QStringLiteral("quorin_[a-z_]+")).globalMatch(text)) {
            // Histogram bucket series share the TYPE line of their base name, so _bucket is
            // stripped before the lookup.
            const QString series = name.captured().remove(QRegularExpression(QStringLiteral("_bucket$")));
            // The trailing space makes the match whole, so quorin_x does not match a TYPE line for
            // quorin_x_total.
            QVERIFY2(metrics.contains("# TYPE " + series.toLatin1() + ' '), qPrintable(series));
        }
    }
}

QTEST_MAIN(TestState)
#include "tst_state.moc"
