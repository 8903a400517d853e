/*
 * Drives the running service over HTTP to check the usage report route. One of two simulated units
 * is cut off and the report for today is polled until it shows offline minutes while the other
 * shows none; a session opened and closed then counts once, the CSV form is fetched, and staff and
 * bad date windows are refused with their codes.
 */
#include "ServiceFixture.h"

#include <QtTest>

namespace {

// A room's first day in the report.
QJsonObject FirstDay(ServiceFixture &f, const QString &token, const QString &path, int room)
{
    // The window is one day, so the first day of a room is today.
    const QJsonArray rooms = f.Call("GET", path, {}, token).Json()[QStringLiteral("rooms")].toArray();
    return rooms[room][QStringLiteral("days")][0].toObject();
}

// Asks with Accept: text/csv for the CSV form, waits up to a minute, and returns an empty reply if
// none has finished by then.
HttpReply AsCsv(ServiceFixture &f, const QString &path, const QString &token)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(f.port).arg(path)));
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setRawHeader("Accept", "text/csv");
    QNetworkReply *reply = network.get(request);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 60000))
        return {};
    HttpReply r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->rawHeaderPairs()};
    delete reply;
    return r;
}

} // namespace

class TestReportRoute : public QObject
{
    Q_OBJECT

private slots:
    void adminsOnlyWithTheLinkLost();
};

// A unit unplugged is offline in the report from the moment it went, while the other is not;
// a session opened and closed is counted; staff are refused, and so is a window not covered.
void TestReportRoute::adminsOnlyWithTheLinkLost()
{
    ServiceFixture f(2);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("sam"), QStringLiteral("--role"), QStringLiteral("staff")}), 0);
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(admin, 1), QStringLiteral("online"), 10000);
    // Closing the simulator's link is what takes unit 1 offline; it is awaited online first, so
    // the service saw it up before the drop.
    f.Sim(1).Close();
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(admin, 1), QStringLiteral("offline"), 9000);

    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString path = QStringLiteral("/api/v1/report?from=%1&to=%1").arg(today);
    // Offline minutes grow from the moment of the drop, so this polls until the count turns
    // positive.
    QTRY_VERIFY_WITH_TIMEOUT(FirstDay(f, admin, path, 1)[QStringLiteral("minutesOffline")].toDouble() > 0, 20000);
    QCOMPARE(FirstDay(f, admin, path, 0)[QStringLiteral("minutesOffline")].toDouble(), 0.0);
    const QString session = QStringLiteral("/api/v1/units/room1/session");
    QCOMPARE(f.Call("POST", session, R"({"state": "open", "party": "Wang, 6 guests"})", admin).status, 200);
    QCOMPARE(f.Call("POST", session, R"({"state": "close"})", admin).status, 200);
    QCOMPARE(FirstDay(f, admin, path, 0)[QStringLiteral("sessions")].toInt(), 1);
    const HttpReply csv = AsCsv(f, path, admin);
    QCOMPARE(csv.status, 200);
    QVERIFY(csv.headers.contains({"Content-Type", "text/csv; charset=utf-8; header=present"}));
    // One header line and one line for each of the two units.
    QCOMPARE(csv.body.count("\r\n"), 3);
    QVERIFY(csv.body.contains("\r\nroom2," + today.toLatin1() + ",0,0,"));

    const HttpReply refused = f.Call("GET", path, {}, f.Login(QStringLiteral("sam")));
    QCOMPARE(refused.status, 403);
    QCOMPARE(refused.Json()[QStringLiteral("code")].toString(), QStringLiteral("forbidden-read-report"));
    // A window that ends before it starts and one spanning over a year are both report-days; a
    // date that is no ISO date is unreadable-request.
    for (const auto &[query, code] : {std::pair{"from=2026-12-05&to=2026-12-04", "report-days"},
                                      std::pair{"from=2024-01-01&to=2025-01-01", "report-days"},
                                      std::pair{"from=yesterday", "unreadable-request"}})
        QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/report?") + query, {}, admin).Json()[QStringLiteral("code")].toString(),
                 QString::fromLatin1(code));
}

QTEST_MAIN(TestReportRoute)
#include "tst_report_route.moc"
