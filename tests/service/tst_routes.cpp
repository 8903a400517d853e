/*
 * Unit-tests the route table, the MQTT topic table and the error texts without starting the
 * service. Paths are split into segments before matching, and a braced segment in a pattern
 * captures one segment under its name. A match gives the route, its captured arguments and, when
 * only the method is wrong, the methods the path does take.
 */
#include "ErrorCodes.h"
#include "Routes.h"
#include "TopicTable.h"

#include <QtTest>

namespace {

using M = QHttpServerRequest::Method;

// Empty segments are dropped, so a leading or doubled slash adds none.
QStringList Path(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

class TestRoutes : public QObject
{
    Q_OBJECT

private slots:
    void OtherMethodsAreAllowedAndUnknownPathsAreNot()
    {
        RouteTable table;
        table.Add({M::Get, QStringLiteral("/api/v1/units/{unit}/settings"), Action::ReadSettings, {}});
        table.Add({M::Post, QStringLiteral("/api/v1/units/{unit}/settings"), Action::ChangeSetting, {}});
        // The space in "room 1" stays in the captured argument.
        const RouteTable::Match found = table.Find(M::Post, Path(QStringLiteral("/api/v1/units/room 1/settings")));
        QVERIFY(found.route);
        QCOMPARE(found.route->action, Action::ChangeSetting);
        QCOMPARE(found.args.value(QStringLiteral("unit")), QStringLiteral("room 1"));
        const RouteTable::Match other = table.Find(M::Delete, Path(QStringLiteral("/api/v1/units/room1/settings")));
        QVERIFY(!other.route);
        // A known path under another method finds no route but lists the methods it was added for.
        QCOMPARE(other.allowed, (QStringList{QStringLiteral("GET"), QStringLiteral("POST")}));
        const RouteTable::Match none = table.Find(M::Get, Path(QStringLiteral("/api/v1/units/room1/settings/x")));
        // An extra segment matches no pattern, so neither a route nor allowed methods come back.
        QVERIFY(!none.route && none.allowed.isEmpty());
    }

    // A head office's rows displace the venue's of the same pattern and answer before the others.
    void AHeadOfficesRowsComeFirst()
    {
        RouteTable table;
        table.Add({M::Get, QStringLiteral("/api/v1/units/{unit}/backup"), Action::Backup, {}});
        table.Add({M::Get, QStringLiteral("/api/v1/units"), {}, {}});
        // The override's GET /api/v1/units row replaces the venue's and is open; its second row,
        // given no method, catches a POST that the venue's GET-only backup row would not.
        table.Override({{M::Get, QStringLiteral("/api/v1/units"), {}, {}, true},
                        {{}, QStringLiteral("/api/v1/units/{unit}/{what}"), {}, {}}});
        QVERIFY(table.Find(M::Get, Path(QStringLiteral("/api/v1/units"))).route->open);
        const RouteTable::Match backup = table.Find(M::Post, Path(QStringLiteral("/api/v1/units/room1/backup")));
        QCOMPARE(backup.route->pattern, QStringLiteral("/api/v1/units/{unit}/{what}"));
        QCOMPARE(backup.args.value(QStringLiteral("what")), QStringLiteral("backup"));
    }

    void ATopicFindsItsRowOrNone()
    {
        TopicTable table;
        QString unit;
        table.Add({QStringLiteral("{unit}/set"), Action::ReadState,
                   [&unit](const QHash<QString, QString> &args, const QByteArray &, std::optional<Action>) {
                       unit = args.value(QStringLiteral("unit"));
                   }});
        // Dispatch tells whether a row took the topic; the row's handler gets the captured unit.
        QVERIFY(table.Dispatch(QStringLiteral("room1/set"), "{}"));
        QCOMPARE(unit, QStringLiteral("room1"));
        QVERIFY(!table.Dispatch(QStringLiteral("room1/result"), "{}"));
        // Three segments cannot match the two of {unit}/set.
        QVERIFY(!table.Dispatch(QStringLiteral("scenes/bar/set"), "{}"));
    }

    // An argument is not read again for markers, and a % with no argument stays.
    void AnErrorsWordsAreFilledOnce()
    {
        QCOMPARE(ErrorText(ErrorCode::NotInScene, {QStringLiteral("room%2"), QStringLiteral("bar")}),
                 QStringLiteral("room%2 is not a unit of the scene bar"));
        QCOMPARE(ErrorText(ErrorCode::SettingsCount), QStringLiteral("name 1 to 256 settings, as ?name=MIC%20volume"));
        // The quote in the unit name is escaped inside the JSON error string.
        QCOMPARE(ErrorBytes(ErrorCode::NoSuchRoom, {QStringLiteral("v1/r\"1")}),
                 QByteArray("{\"code\":\"no-such-unit\",\"error\":\"no room is named \\\"v1/r\\\"1\\\"\"}"));
    }
};

QTEST_GUILESS_MAIN(TestRoutes)
#include "tst_routes.moc"
