/*
 * Starts the quorind service through ServiceFixture and checks what it refuses or limits. It
 * drives the service over raw TCP sockets, the fixture's Call and Login helpers, one Qt network
 * request and separate quorind processes. The helpers in the anonymous namespace build HTTP
 * requests by hand, so a test can hold many connections open at once, send from another loopback
 * address or put two requests on one socket. Each slot builds its own fixture, adds accounts with
 * User, calls Start and logs in. Replies are judged mostly by their status-line prefix, such as
 * "HTTP/1.1 401".
 */
#include "ServiceFixture.h"

#include "FactorySettings.h"
#include "NamedSettings.h"

#include <QFileInfo>
#include <QTcpSocket>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

// How many of one person's jobs a unit holds at once, the running one included.
constexpr int UnitQueueShare = 4;

// Builds a complete HTTP/1.1 login POST with a JSON body. Content-Length is the body's byte count:
// user ada with password guess0 gives a 34-byte body.
QByteArray LoginRequest(const QByteArray &user, const QByteArray &password)
{
    const QByteArray body = "{\"user\":\"" + user + "\",\"password\":\"" + password + "\"}";
    return "POST /api/v1/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Builds a raw GET with a bearer token. It has no body, so the blank line ends the request and a
// second request can follow on the same socket, as the pipelining check does.
QByteArray Get(const QString &path, const QString &token)
{
    return "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token.toLatin1() + "\r\n\r\n";
}

std::unique_ptr<QTcpSocket> Open(quint16 port, const QByteArray &request, const QHostAddress &from = {})
{
    auto peer = std::make_unique<QTcpSocket>();
    // Binding has to come before connectToHost for the chosen source address to be used.
    if (!from.isNull())
        peer->bind(from);
    peer->connectToHost(QHostAddress::LocalHost, port);
    peer->waitForConnected(2000);
    peer->write(request);
    return peer;
}

// quorind's exit status and what it said, for a configuration that must not start.
std::pair<int, QString> Refused(const QString &config)
{
    // The temporary directory is removed when this function returns, so the service has to read
    // the file within the ten-second wait.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("quorind.conf")));
    file.open(QIODevice::WriteOnly);
    file.write(config.toUtf8());
    file.close();
    QProcess service;
    // QUORIND is a string-literal macro naming the executable to run.
    service.start(QStringLiteral(QUORIND), {QStringLiteral("--config"), file.fileName()});
    service.waitForFinished(10000);
    // Standard error is returned whole, so callers can look for the exact message naming the
    // offending section.
    return {service.exitCode(), QString::fromUtf8(service.readAllStandardError())};
}

} // namespace

// Attacks from the venue network and from people with little right.
class TestTrust : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs these slots in declaration order, and each one builds its own fixture and
    // service.
    void guessingStallsNobodyAndClearsNothing();
    void guesserElsewhereLocksNobodyOut();
    void sessionsAndStreamsEndWithTheirAccount();
    void viewersLeaveStaffAndAdminsTheirStreams();
    void queueIsShared();
    void leftJobsAreDropped();
    void noAuditLineNoChange();
    void smallerDoorsAreShut();
};

void TestTrust::guessingStallsNobodyAndClearsNothing()
{
    ServiceFixture f(1);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("vic"), QStringLiteral("--role"), QStringLiteral("viewer")}), 0);
    QVERIFY(f.Start());
    // The admin logs in before the guesses start, so its token is already valid while they run.
    const QString admin = f.Login(QStringLiteral("ada"));
    QVERIFY(!admin.isEmpty());

    std::vector<std::unique_ptr<QTcpSocket>> guesses;
    // All 100 requests are sent before any reply is read, so they are inside the service at the
    // same time.
    for (int i = 0; i < 100; ++i)
        guesses.push_back(Open(f.port, LoginRequest("ada", "guess" + QByteArray::number(i)), QHostAddress(QStringLiteral("127.0.0.2"))));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/units"), {}, admin).status, 200);
    const qint64 answeredMs = clock.elapsed();
    qInfo("GET /units during 100 parallel wrong logins: %lld ms", answeredMs);
    // QVERIFY2 prints the measured time if the check fails.
    QVERIFY2(answeredMs < 500, qPrintable(QString::number(answeredMs)));

    // Only the first few guesses are checked at all.
    int checked = 0;
    for (auto &peer : guesses) {
        // Waits up to 20 s per socket for either a reply or a close.
        QTRY_VERIFY_WITH_TIMEOUT(peer->bytesAvailable() > 0 || peer->state() != QAbstractSocket::ConnectedState, 20000);
        // Only a reply starting with 401 adds one; any other reply, or a close without bytes, adds
        // nothing.
        checked += peer->readAll().startsWith("HTTP/1.1 401");
    }
    // At least one guess must have been checked, and at most four.
    QVERIFY2(checked >= 1 && checked <= 4, qPrintable(QString::number(checked)));
    // Another account's success clears nothing: ada is still slowed.
    QVERIFY(!f.Login(QStringLiteral("vic")).isEmpty());
    // Two more wrong guesses come from the default address instead of 127.0.0.2. Because the
    // replies are joined, the check passes if either one got 429, which shows ada is still slowed
    // after vic's success.
    auto first = Open(f.port, LoginRequest("ada", "guess")), second = Open(f.port, LoginRequest("ada", "guess"));
    QTRY_VERIFY_WITH_TIMEOUT(first->bytesAvailable() > 0 && second->bytesAvailable() > 0, 20000);
    QVERIFY((first->readAll() + second->readAll()).contains("HTTP/1.1 429"));
}

// Wrong passwords for desk every 0.1 s from one address: desk at another gets in each time.
void TestTrust::guesserElsewhereLocksNobodyOut()
{
    ServiceFixture f(0);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("desk"), QStringLiteral("--role"), QStringLiteral("staff")}), 0);
    QVERIFY(f.Start());
    std::vector<std::unique_ptr<QTcpSocket>> guesses;
    // guessed counts the guesses sent and refused counts those answered with 429.
    int guessed = 0, refused = 0;
    // Reads and discards every guess socket that has a reply, counting 429s, and reports whether
    // none are left pending. The timer calls it, and it is also the final wait condition.
    const auto answered = [&guesses, &refused] {
        for (auto it = guesses.begin(); it != guesses.end();)
            if ((*it)->bytesAvailable() > 0) {
                refused += (*it)->readAll().startsWith("HTTP/1.1 429");
                // erase returns the next iterator, so the loop moves on without skipping an entry.
                it = guesses.erase(it);
            } else {
                ++it;
            }
        return guesses.empty();
    };
    QTimer guess;
    // Each tick first clears out answered guesses, so the vector holds only those still waiting,
    // then opens one more guess from 127.0.0.2.
    connect(&guess, &QTimer::timeout, this, [&] {
        answered();
        guesses.push_back(Open(f.port, LoginRequest("desk", "guess"), QHostAddress(QStringLiteral("127.0.0.2"))));
        ++guessed;
    });
    // The eight 300 ms waits alone leave room for about 24 ticks, and more pass while the logins
    // run.
    guess.start(100);
    int accepted = 0;
    // Eight real logins from the default address, one every 300 ms while the guesses go on; every
    // one must succeed.
    for (int i = 0; i < 8; ++i) {
        QTest::qWait(300);
        accepted += !f.Login(QStringLiteral("desk")).isEmpty();
    }
    guess.stop();
    // answered() erases each socket that has a reply, so this turns true only once every remaining
    // guess has been answered.
    QTRY_VERIFY_WITH_TIMEOUT(answered(), 20000);
    qInfo("desk's logins beside %d guesses (%d refused): %d of 8 accepted", guessed, refused, accepted);
    QCOMPARE(accepted, 8);
    // More than half of the guesses must get 429: if 24 were sent, at least 13.
    QVERIFY(refused > guessed / 2);
}

// Checks that each connection carries one stream and each session a bounded number of them. It
// also checks that a password change, a deleted account or a logout ends the matching token and
// the streams opened with it.
void TestTrust::sessionsAndStreamsEndWithTheirAccount()
{
    ServiceFixture f(1);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("desk"), QStringLiteral("--role"), QStringLiteral("staff")}), 0);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("vic"), QStringLiteral("--role"), QStringLiteral("viewer")}), 0);
    QVERIFY(f.Start());
    const QString desk = f.Login(QStringLiteral("desk")), vic = f.Login(QStringLiteral("vic"));

    // One stream per connection: a request pipelined behind it is never answered.
    auto stream = Open(f.port, Get(QStringLiteral("/api/v1/events"), desk) + Get(QStringLiteral("/api/v1/units"), desk));
    // After the first bytes arrive, a further 300 ms gives a reply to the pipelined units request
    // time to show up.
    QTRY_VERIFY(stream->bytesAvailable() > 0);
    QTest::qWait(300);
    const QByteArray said = stream->readAll();
    // Exactly one status line must appear: the stream's 200, with no answer to the units request.
    QVERIFY(said.startsWith("HTTP/1.1 200") && said.count("HTTP/1.1") == 1);
    // A session holds a few streams, not every place.
    std::vector<std::unique_ptr<QTcpSocket>> more;
    // With the first stream still open, these four make five streams for the session; only the
    // last is checked, and it must get 503.
    for (int i = 0; i < 4; ++i)
        more.push_back(Open(f.port, Get(QStringLiteral("/api/v1/events"), desk)));
    QTRY_VERIFY(more.back()->bytesAvailable() > 0);
    QVERIFY(more.back()->readAll().startsWith("HTTP/1.1 503"));

    // A new password ends the session and its streams.
    QCOMPARE(f.User({QStringLiteral("passwd"), QStringLiteral("desk")}, "another-secret"), 0);
    // After desk's password changes, the old stream must close within 3 s and the old token must
    // then get 401.
    QTRY_VERIFY_WITH_TIMEOUT(stream->state() == QAbstractSocket::UnconnectedState, 3000);
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/units"), {}, desk).status, 401);

    // A viewer removed and added again as an admin does not keep the old token.
    auto viewerStream = Open(f.port, Get(QStringLiteral("/api/v1/events"), vic));
    QTRY_VERIFY(viewerStream->bytesAvailable() > 0);
    QCOMPARE(f.User({QStringLiteral("del"), QStringLiteral("vic")}), 0);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("vic"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    // The token from vic's viewer login must not be accepted after vic is re-added as an admin.
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/audit"), {}, vic).status, 401);
    // The viewer stream opened before the delete must close as well.
    QTRY_VERIFY_WITH_TIMEOUT(viewerStream->state() == QAbstractSocket::UnconnectedState, 3000);

    // Logging out ends the streams of that session.
    const QString again = f.Login(QStringLiteral("vic"));
    auto third = Open(f.port, Get(QStringLiteral("/api/v1/events"), again));
    QTRY_VERIFY(third->bytesAvailable() > 0);
    // Logging out with the token must close the stream opened with that same token.
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/logout"), {}, again).status, 200);
    QTRY_VERIFY_WITH_TIMEOUT(third->state() == QAbstractSocket::UnconnectedState, 3000);
}

// Seven viewer accounts open every stream they may: staff and admins still get theirs.
void TestTrust::viewersLeaveStaffAndAdminsTheirStreams()
{
    ServiceFixture f(0);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("desk"), QStringLiteral("--role"), QStringLiteral("staff")}), 0);
    for (int v = 1; v <= 7; ++v)
        QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("view%1").arg(v), QStringLiteral("--role"), QStringLiteral("viewer")}), 0);
    QVERIFY(f.Start());
    std::vector<std::unique_ptr<QTcpSocket>> streams;
    for (int v = 1; v <= 7; ++v)
        for (int session = 0; session < 8; ++session) {
            const QString token = f.Login(QStringLiteral("view%1").arg(v));
            for (int i = 0; i < 4; ++i)
                streams.push_back(Open(f.port, Get(QStringLiteral("/api/v1/events"), token),
                                       QHostAddress(QStringLiteral("127.0.0.%1").arg(v + 1))));
        }
    // Counts the streams answered with 200; each of the 224 must get some reply within 10 s.
    int viewers = 0;
    for (auto &peer : streams) {
        QTRY_VERIFY_WITH_TIMEOUT(peer->bytesAvailable() > 0, 10000);
        viewers += peer->readAll().startsWith("HTTP/1.1 200");
    }
    // Opens one stream with a fresh login of user from the given address. It returns the first 12
    // bytes of the reply, just "HTTP/1.1 nnn", or an empty array if nothing arrives within 10 s.
    const auto streamOf = [&f](const QString &user, const char *from) {
        auto peer = Open(f.port, Get(QStringLiteral("/api/v1/events"), f.Login(user)), QHostAddress(QString::fromLatin1(from)));
        return QTest::qWaitFor([&peer] { return peer->bytesAvailable() > 0; }, 10000) ? peer->readAll().left(12) : QByteArray();
    };
    // The admin and staff streams come from addresses no viewer used, while every viewer stream is
    // still open.
    const QByteArray admin = streamOf(QStringLiteral("ada"), "127.0.0.9"), staff = streamOf(QStringLiteral("desk"), "127.0.0.10");
    qInfo("streams: viewers %d of %zu, then admin %s, staff %s", viewers, streams.size(), admin.constData(), staff.constData());
    // Exactly 150 of the 224 viewer requests must be accepted; the other 74 got some other reply.
    QCOMPARE(viewers, 150);
    QCOMPARE(admin, QByteArray("HTTP/1.1 200"));
    QCOMPARE(staff, QByteArray("HTTP/1.1 200"));
}

// A viewer queues 12 backups of room1 at once and an admin then changes a setting. The change must
// succeed, and exactly 12 − UnitQueueShare of the backups must be refused with 409.
void TestTrust::queueIsShared()
{
    ServiceFixture f(1);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("vic"), QStringLiteral("--role"), QStringLiteral("viewer")}), 0);
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada")), viewer = f.Login(QStringLiteral("vic"));
    // Waits for unit 0 to report online, so the jobs are queued on a connected unit.
    QTRY_VERIFY_WITH_TIMEOUT(f.UnitState(admin, 0) == QLatin1String("online"), 10000);

    // A viewer's many backups: a few wait, the rest are refused, and the admin's change goes next.
    std::vector<std::unique_ptr<QTcpSocket>> backups;
    for (int i = 0; i < 12; ++i)
        backups.push_back(Open(f.port, Get(QStringLiteral("/api/v1/units/room1/backup"), viewer)));
    // The 300 ms lets all twelve backup requests arrive and be held or refused before the admin's
    // change.
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    const HttpReply set = f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"MIC volume": 33})", admin);
    QCOMPARE(set.status, 200);
    // The time is only logged, never checked.
    qInfo("an admin's change behind a viewer's 12 backups: %lld ms", clock.elapsed());
    int busy = 0;
    for (auto &peer : backups) {
        // Each backup gets up to 60 s, because the ones that were held have to run to completion.
        QTRY_VERIFY_WITH_TIMEOUT(peer->bytesAvailable() > 0, 60000);
        busy += peer->readAll().startsWith("HTTP/1.1 409");
    }
    // With UnitQueueShare at 4, the unit holds four of the viewer's jobs, the running one
    // included, and the other eight get 409.
    QCOMPARE(busy, 12 - UnitQueueShare);
}

// A settings change waits behind a running backup, and its client disconnects before its turn
// comes. The change must not reach the simulated processor, and the audit must list it once, as
// dropped.
void TestTrust::leftJobsAreDropped()
{
    // At line speed a backup lasts seconds: the change surely waits behind it when its client goes.
    SimOptions lineSpeed;
    lineSpeed.lineTime = true;
    ServiceFixture f(1, {}, {}, false, lineSpeed);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("vic"), QStringLiteral("--role"), QStringLiteral("viewer")}), 0);
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada")), viewer = f.Login(QStringLiteral("vic"));
    QTRY_VERIFY_WITH_TIMEOUT(f.UnitState(admin, 0) == QLatin1String("online"), 20000);

    // A change whose client has gone before its turn is not made, and audited as dropped.
    auto running = Open(f.port, Get(QStringLiteral("/api/v1/units/room1/backup"), viewer));
    // 300 ms for the backup to start running before the change is queued behind it.
    QTest::qWait(300);
    const QByteArray body = R"({"MUS volume": 7})";
    // The POST is written by hand instead of through Call, so the test can close the socket
    // without waiting for any reply.
    auto gone = Open(f.port, "POST /api/v1/units/room1/settings HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + admin.toLatin1()
                                 + "\r\nContent-Type: application/json\r\nContent-Length: "
                                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Once the bytes are written, a further 50 ms lets the service read and queue the request
    // before the client goes.
    gone->waitForBytesWritten(1000);
    QTest::qWait(50);
    gone->disconnectFromHost();
    // Waits up to 120 s for the backup's reply; the dropped change's turn comes after it.
    QTRY_VERIFY_WITH_TIMEOUT(running->bytesAvailable() > 0, 120000);
    // Gathers the result of every audit entry for MUS volume; the list must become exactly one
    // "dropped" within 10 s.
    const auto outcomes = [&f, &admin] {
        QStringList found;
        for (const QJsonValue &entry : f.Call("GET", QStringLiteral("/api/v1/audit"), {}, admin).Json()[QStringLiteral("entries")].toArray())
            if (entry[QStringLiteral("setting")] == QLatin1String("MUS volume"))
                found << entry[QStringLiteral("result")].toString();
        return found;
    };
    QTRY_COMPARE_WITH_TIMEOUT(outcomes(), QStringList{QStringLiteral("dropped")}, 10000);
    // The value read from unit 0's simulated processor must not be the 7 that the dropped change
    // carried.
    QVERIFY(f.Sim(0).Processor().Value(ParamBlock::ChannelVolume, 0, 0) != 7);
}

// With the audit log pointed at /dev/full, every write to it fails. A settings change must then
// get 503 with an error naming the audit log, and no new frame may reach the unit.
void TestTrust::noAuditLineNoChange()
{
    ServiceFixture f(1, QStringLiteral("audit=/dev/full"));
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    QTRY_VERIFY_WITH_TIMEOUT(f.UnitState(admin, 0) == QLatin1String("online"), 10000);
    // 500 ms lets startup traffic settle, so the frame count taken next is stable.
    QTest::qWait(500);
    // The frame count before the change; it must be the same after the refused change.
    const int frames = f.Sim(0).Processor().FramesReceived();
    const HttpReply set = f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"MIC volume": 33})", admin);
    QCOMPARE(set.status, 503);
    QVERIFY(set.Json()[QStringLiteral("error")].toString().contains(QStringLiteral("audit log")));
    QCOMPARE(f.Sim(0).Processor().FramesReceived(), frames);
    // Reading such a log back ends at once.
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/audit"), {}, admin).status, 503);
}

// Checks refusals at the edges of the service. These are bad names and unit lists in the user
// tool, a wrong content type, a foreign Origin, outside access to the audit log, a broken accounts
// file, bad or clashing unit sections and a TLS key that belongs to another certificate.
void TestTrust::smallerDoorsAreShut()
{
    ServiceFixture f(2);
    const auto add = [&f](const QStringList &rest) { return f.User(QStringList{QStringLiteral("add")} + rest); };
    // Each bad add must exit with status 2: an empty unit list, an unknown unit room9, a newline
    // in the name and a 65-character name.
    QCOMPARE(add({QStringLiteral("sam"), QStringLiteral("--role"), QStringLiteral("staff"), QStringLiteral("--units"), QString()}), 2);
    QCOMPARE(add({QStringLiteral("sam"), QStringLiteral("--role"), QStringLiteral("staff"), QStringLiteral("--units"), QStringLiteral("room9")}), 2);
    QCOMPARE(add({QStringLiteral("s\nam"), QStringLiteral("--role"), QStringLiteral("staff")}), 2);
    QCOMPARE(add({QString(65, QLatin1Char('a')), QStringLiteral("--role"), QStringLiteral("staff")}), 2);
    QCOMPARE(add({QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QVERIFY(f.Start());

    // The right credentials sent as text/plain must be refused with 415.
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/login"), R"({"user":"ada","password":"venue-secret"})", {}, "text/plain").status, 415);
    QNetworkAccessManager network;
    // QNetworkAccessManager sends the login with an Origin header from another site; it must get
    // 403.
    QNetworkRequest foreign(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/login").arg(f.port)));
    foreign.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    foreign.setRawHeader("Origin", "http://evil.example");
    QNetworkReply *reply = network.post(foreign, R"({"user":"ada","password":"venue-secret"})");
    // QTRY_VERIFY keeps the event loop running, which the reply needs in order to finish.
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
    delete reply;

    const QString admin = f.Login(QStringLiteral("ada"));
    QTRY_VERIFY_WITH_TIMEOUT(f.UnitState(admin, 0) == QLatin1String("online"), 10000);
    // Reads one setting, with + standing for the space in "MIC volume"; the read must succeed.
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/units/room1/settings?name=MIC+volume"), {}, admin).status, 200);
    // The audit log must give neither read nor write permission to others.
    QCOMPARE(QFileInfo(f.Path(QStringLiteral("audit.log"))).permissions() & (QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    // The service is stopped before accounts.json is overwritten, so the next start reads the
    // broken file.
    f.Stop();

    QFile accounts(f.Path(QStringLiteral("accounts.json")));
    QVERIFY(accounts.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // "[]" is valid JSON, yet the service must refuse it as not an accounts file and exit with
    // status 2.
    accounts.write("[]");
    accounts.close();
    QProcess broken;
    broken.start(QStringLiteral(QUORIND), {QStringLiteral("--config"), f.ConfigPath()});
    QVERIFY(broken.waitForFinished(10000));
    QCOMPARE(broken.exitCode(), 2);
    QVERIFY(QString::fromUtf8(broken.readAllStandardError()).contains(QStringLiteral("accounts.json: not an accounts file")));

    // Both refused configurations share this MQTT section, so they differ only in their unit
    // sections.
    const QString mqtt = QStringLiteral("[mqtt]\nurl=mqtt://127.0.0.1:1\nprefix=quorin/v1\n");
    // A section name containing '+' must be refused, and the message must name the section.
    auto [status, said] = Refused(mqtt + QStringLiteral("[a+b]\nport=COM1\n"));
    QCOMPARE(status, 2);
    QVERIFY2(said.contains(QStringLiteral("[a+b]")), qPrintable(said));
    // Two separate sections must be refused together, with one message naming both.
    std::tie(status, said) = Refused(mqtt + QStringLiteral("[房间1]\nport=COM1\n[客房1]\nport=COM2\n"));
    QCOMPARE(status, 2);
    QVERIFY2(said.contains(QStringLiteral("[房间1] and [客房1]")), qPrintable(said));

    // A certificate with another's key would fail every handshake: the service does not start.
    QTemporaryDir keys;
    // openssl makes two independent self-signed certificates with their keys, named a and b.
    for (const char *name : {"a", "b"})
        QCOMPARE(QProcess::execute(QStringLiteral("openssl"),
                                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                                    QStringLiteral("-nodes"),
                                    QStringLiteral("-keyout"), keys.filePath(QStringLiteral("%1.key").arg(QLatin1String(name))),
                                    QStringLiteral("-out"), keys.filePath(QStringLiteral("%1.pem").arg(QLatin1String(name))),
                                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}),
                 0);
    // Certificate a is paired with key b.
    ServiceFixture mismatched(1, QStringLiteral("tls-certificate=%1\ntls-key=%2").arg(keys.filePath(QStringLiteral("a.pem")),
                                                                                     keys.filePath(QStringLiteral("b.key"))));
    // The process is started directly instead of through Start, so the test can wait for it to
    // exit and read its error output.
    mismatched.Process().start(QStringLiteral(QUORIND), {QStringLiteral("--config"), mismatched.ConfigPath()});
    QVERIFY(mismatched.Process().waitForFinished(10000));
    said = QString::fromUtf8(mismatched.Process().readAllStandardError());
    // Any nonzero exit status passes, as long as the message says the key is not the
    // certificate's.
    QVERIFY2(mismatched.Process().exitCode() != 0 && said.contains(QStringLiteral("not the key of the certificate")),
             qPrintable(said));
}

// QTEST_MAIN creates the application and runs every slot of TestTrust. The .moc include supplies
// the Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(TestTrust)
#include "tst_trust.moc"
