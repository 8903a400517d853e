/*
 * Runs the service's key subcommand as its own process and checks keys from end to end. Added keys
 * are printed once and never written into keys.json, which group and others cannot read, and list
 * shows the keys without their secrets. Bad arguments exit with status 2. While the service runs,
 * a key acts in its role on its named units only. It is refused on pages, login, session and
 * events, spends a request budget of its own, and stops working as soon as it is removed. Under a
 * fake clock, a key ends at its given minute or at the end of its given date.
 */
#include "NamedSettings.h"
#include "ServiceFixture.h"

#include <QtTest>

namespace {

// Outcome of one run of the tool: its exit status and everything it wrote to standard output.
struct Tool
{
    int status = -1;
    QByteArray out;
};

// quorind key ..., as an administrator runs it; in Berlin's time, as the service under a clock.
Tool KeyCommand(ServiceFixture &f, const QStringList &args)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    tool.setProcessEnvironment(environment);
    // The tool gets --config with the fixture's file before the key subcommand, so it edits the
    // same keys.json the service will read.
    tool.start(QStringLiteral(QUORIND), QStringList{QStringLiteral("--config"), f.ConfigPath(), QStringLiteral("key")} + args);
    tool.waitForFinished(30000);
    return {tool.exitCode(), tool.readAllStandardOutput()};
}

QString AddKey(ServiceFixture &f, const QStringList &args)
{
    // The new key is the whole output of add; trimming drops the surrounding whitespace, such as a
    // final newline, so the key can be matched and sent as it is.
    return QString::fromLatin1(KeyCommand(f, QStringList{QStringLiteral("add")} + args).out.trimmed());
}

// Header names are compared without regard to case, because HTTP header names are
// case-insensitive.
bool SetsCookie(const HttpReply &reply)
{
    for (const auto &[name, value] : reply.headers)
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

class TestKeys : public QObject
{
    Q_OBJECT

private slots:
    void shownOnceAndKeptAsAHash();
    void aKeyIsAStaffMemberOnItsRoomsAndNoPage();
    void anExpiredKeyIsRefusedAtItsMinute();
};

void TestKeys::shownOnceAndKeptAsAHash()
{
    // Two units, reached as Sim(0) and Sim(1) and named room1 and room2, so a key can be limited
    // to both.
    ServiceFixture f(2);
    const QString key = AddKey(f, {QStringLiteral("till"), QStringLiteral("--role"), QStringLiteral("staff"),
                                   QStringLiteral("--units"), QStringLiteral("room1,room2")});
    // The pattern is anchored, so the output must be exactly qk_ followed by 43 characters of the
    // URL-safe base64 alphabet.
    QVERIFY(QRegularExpression(QStringLiteral("^qk_[A-Za-z0-9_-]{43}$")).match(key).hasMatch());
    QFile file(f.Path(QStringLiteral("keys.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(key.toLatin1()));
    // Only the group and other read bits are checked; the owner's bits are not.
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    const Tool list = KeyCommand(f, {QStringLiteral("list")});
    QVERIFY(list.out.startsWith("till\tstaff\troom1,room2\tcreated "));
    QVERIFY(list.out.contains("expires never"));
    QVERIFY(!list.out.contains(key.toLatin1()));

    // Refused in turn: a second key named till, the role owner, an unknown unit room9, an expiry
    // already past, and removing a name that does not exist.
    const QList<QStringList> refused{{"add", "till", "--role", "staff"},
                                     {"add", "other", "--role", "owner"},
                                     {"add", "other", "--role", "staff", "--units", "room9"},
                                     {"add", "other", "--role", "staff", "--expires", "2001-01-01"},
                                     {"remove", "nobody"}};
    for (const QStringList &args : refused)
        QCOMPARE(KeyCommand(f, args).status, 2);
}

// The change over a key, its refusals and its removal, all while the service runs.
void TestKeys::aKeyIsAStaffMemberOnItsRoomsAndNoPage()
{
    // With watch-seconds at an hour, the units are read again only after the test has ended, so
    // frame counts change only because of requests.
    ServiceFixture f(2, QStringLiteral("watch-seconds=3600"));
    const QString till = AddKey(f, {QStringLiteral("till"), QStringLiteral("--role"), QStringLiteral("staff"),
                                    QStringLiteral("--units"), QStringLiteral("room1")});
    // The viewer key has no --units, yet the checks below show it sees both units.
    const QString desk = AddKey(f, {QStringLiteral("desk"), QStringLiteral("--role"), QStringLiteral("viewer")});
    QVERIFY(f.Start());
    // Waited on at the units, not over a key: polling with one would spend its budget.
    // Once its whole read at connection is over, room2 hears nothing more of its own.
    QTRY_VERIFY_WITH_TIMEOUT(f.Sim(0).Processor().FramesReceived() >= 8 + ReadAllFrameCount
                                 && f.Sim(1).Processor().FramesReceived() >= 8 + ReadAllFrameCount, 60000);
    // The half second lets the last frames of the connection read arrive before room2's count is
    // taken as the baseline.
    QTest::qWait(500);
    QCOMPARE(f.UnitState(desk, 0), QStringLiteral("online"));
    QCOMPARE(f.UnitState(desk, 1), QStringLiteral("online"));
    const int room2Frames = f.Sim(1).Processor().FramesReceived();

    // No login and no CSRF token: the key is the whole of it.
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"KTV volume": 33})", till).status, 200);
    // room2 is outside till's units, so the request is refused with not-your-unit and room2's
    // frame count stays where it was.
    const HttpReply other = f.Call("POST", QStringLiteral("/api/v1/units/room2/settings"), R"({"KTV volume": 33})", till);
    QCOMPARE(other.Json()[QStringLiteral("code")].toString(), QStringLiteral("not-your-unit"));
    QCOMPARE(f.Sim(1).Processor().FramesReceived(), room2Frames);

    // The one change made with the key is recorded as kind key, with the key's name as actor and
    // its role.
    const QJsonArray rows = f.Call("GET", QStringLiteral("/api/v1/units/room1/history"), {}, till).Json()[QStringLiteral("changes")].toArray();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][QStringLiteral("kind")].toString(), QStringLiteral("key"));
    QCOMPARE(rows[0][QStringLiteral("actor")].toString(), QStringLiteral("till"));
    QCOMPARE(rows[0][QStringLiteral("role")].toString(), QStringLiteral("staff"));
    QFile audit(f.Path(QStringLiteral("audit.log")));
    QVERIFY(audit.open(QIODevice::ReadOnly));
    const QByteArray lines = audit.readAll();
    QCOMPARE(lines.count(R"("kind":"key")"), 2);  // asked, then done
    // Both audit lines, the request and its result, name the key as user.
    QCOMPARE(lines.count(R"("user":"till")"), 2);

    for (const auto &[method, path] : QList<std::pair<QByteArray, QString>>{
             {"GET", "/"}, {"GET", "/app.js"}, {"POST", "/api/v1/login"}, {"GET", "/api/v1/session"}, {"GET", "/api/v1/events"}}) {
        // Each of these paths is refused in the same way, even login with credentials in the body,
        // and no cookie is set.
        const HttpReply page = f.Call(method, path, R"({"user": "till", "password": "x"})", till);
        QCOMPARE(page.Json()[QStringLiteral("code")].toString(), QStringLiteral("key-not-for-page"));
        QVERIFY(!SetsCookie(page));
    }

    // Counted per key: the till's burst spent leaves the desk's whole.
    int taken = 0;
    HttpReply answer;
    QElapsedTimer spending;
    spending.start();
    // The loop stops at the first reply that is not 200 or after 200 successes; taken counts only
    // the successes.
    while ((answer = f.Call("GET", QStringLiteral("/api/v1/units"), {}, till)).status == 200 && taken < 200)
        ++taken;
    QCOMPARE(answer.status, 429);
    // The burst, and one more for each half second the spending took on a loaded machine.
    const qint64 earned = spending.elapsed() / 500;
    QVERIFY2(taken >= 20 && taken <= 31 + earned, qPrintable(QStringLiteral("%1 in %2 ms").arg(taken).arg(spending.elapsed())));
    QVERIFY(answer.headers.contains({"Retry-After", "1"}));
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/units"), {}, desk).status, 200);

    // Removed while running, refused at the next request in the words a wrong key gets.
    QCOMPARE(KeyCommand(f, {QStringLiteral("remove"), QStringLiteral("desk")}).status, 0);
    // The key was removed while the service kept running, with no restart in between.
    const HttpReply removed = f.Call("GET", QStringLiteral("/api/v1/units"), {}, desk);
    QCOMPARE(removed.status, 401);
    // A key with its last character changed gets exactly the same body, so a 401 does not show
    // whether a key was removed or never existed.
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/units"), {}, desk.left(desk.size() - 1) + QLatin1Char('x')).body, removed.body);
}

// A minute ends the key; a date alone is its last whole day.
void TestKeys::anExpiredKeyIsRefusedAtItsMinute()
{
    ServiceFixture f(1);
    // UnderClock returns false when libfaketime is missing, and the test is then skipped.
    if (!f.UnderClock(QStringLiteral("2030-05-01 21:58:00")))
        QSKIP("libfaketime is not installed");
    const QString minute = AddKey(f, {QStringLiteral("minute"), QStringLiteral("--role"), QStringLiteral("viewer"),
                                      QStringLiteral("--expires"), QStringLiteral("2030-05-01T22:00")});
    const QString day = AddKey(f, {QStringLiteral("day"), QStringLiteral("--role"), QStringLiteral("viewer"),
                                   QStringLiteral("--expires"), QStringLiteral("2030-05-01")});
    QVERIFY(f.Start());
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/units"), {}, minute).status, 200);
    // Four seconds before the key's minute; the wait of 1.5 s that follows still lands before it.
    f.SetClock(QStringLiteral("2030-05-01 21:59:56"));
    QTest::qWait(1500);
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/units"), {}, minute).status, 200);
    QElapsedTimer clock;
    clock.start();
    // The key is polled until it gets 401, for at most 10 s. The check after this demands that at
    // least a second has passed, so the refusal did not come early.
    QTRY_COMPARE_WITH_TIMEOUT(f.Call("GET", QStringLiteral("/api/v1/units"), {}, minute).status, 401, 10000);
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
    // After 22:00 on the same day, the key given only that date is still accepted.
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/units"), {}, day).status, 200);
}

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
