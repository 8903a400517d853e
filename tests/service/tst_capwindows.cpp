/*
 * Checks when a cap built from from, to and days keys is open at a local moment, and until when.
 * It also checks how the caps open at once on one unit merge into one limit per channel with a
 * single end, and how a [cap] section of the configuration file is read or refused with the line
 * it fails on. Every cap here goes through ReadCapKey key by key. Berlin time is fixed before any
 * case, so the clock changes fall where the cases expect them.
 */
#include "ReloadableConfig.h"

#include <QTemporaryDir>
#include <QtTest>
#include <ctime>

namespace {

// A string with no offset is read as local time, so the TZ set in initTestCase decides what moment
// it names.
QDateTime At(const QString &local)
{
    return QDateTime::fromString(local, Qt::ISODate);
}

// Every key goes through ReadCapKey, and the first refused value stops the whole run. MUS volume
// is always set to 50 so the cap holds a limit, and units defaults to every unit.
CapConfig Cap(const QString &from, const QString &to, const QString &days, const QString &units = QStringLiteral("*"))
{
    CapConfig cap(QStringLiteral("night"), 1);
    for (const auto &[key, value] : QList<std::pair<QString, QString>>{
             {"from", from}, {"to", to}, {"days", days}, {"units", units}, {"MUS volume", "50"}})
        if (const QString fault = ReadCapKey(cap, key, value); !fault.isEmpty())
            qFatal("%s", qPrintable(fault));
    return cap;
}

// The end is turned to a fixed offset of its own, so its ISO text carries the offset in force at
// that end, such as +01:00 or +02:00. A moment outside every window reads as closed.
QString Until(const CapConfig &cap, const QString &at)
{
    const std::optional<QDateTime> until = cap.OpenUntil(At(at));
    return until ? until->toOffsetFromUtc(until->offsetFromUtc()).toString(Qt::ISODate) : QStringLiteral("closed");
}

} // namespace

class TestCapWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowsAcrossMidnightAndDays();
    void capsOnOneUnitAsOne();
    void sectionsRead_data();
    void sectionsRead();
};

void TestCapWindows::initTestCase()
{
    // TZ is set and tzset called before any case, so every local time below is read, and every
    // window end given its offset, by Berlin's rules whatever zone the machine runs in.
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

// 2027-01-01 is a Friday. A window belongs to the day it opens on; the clock changes of
// 2027-03-28 and 2027-10-31 give its end the offset of that moment.
void TestCapWindows::windowsAcrossMidnightAndDays()
{
    // Each row gives a window, its days, a moment and the expected end or closed. A Friday window
    // is open from Friday 23:00 up to but not at Saturday 07:00, and is closed on Saturday night
    // because Saturday is not its day. With mon-fri, Monday 01:00 is closed because that night
    // opened on Sunday. The range sat-mon wraps round through Sunday to Monday. A window from
    // 08:00 to 08:00 runs a whole day. Across the spring change, 03:30 still lies in the night
    // opened the day before, and its 07:00 end carries +02:00.
    const struct
    {
        const char *from, *to, *days, *at, *until;
    } cases[] = {
        {"23:00", "07:00", "fri", "2027-01-01T22:59:59", "closed"},
        {"23:00", "07:00", "fri", "2027-01-01T23:00:00", "2027-01-02T07:00:00+01:00"},
        {"23:00", "07:00", "fri", "2027-01-02T06:59:59", "2027-01-02T07:00:00+01:00"},
        {"23:00", "07:00", "fri", "2027-01-02T07:00:00", "closed"},
        {"23:00", "07:00", "fri", "2027-01-02T23:30:00", "closed"},
        {"23:00", "07:00", "mon-fri", "2027-01-04T01:00:00", "closed"},  // Sunday's night
        {"23:00", "07:00", "mon-fri", "2027-01-04T23:01:00", "2027-01-05T07:00:00+01:00"},
        {"22:00", "23:00", "wed,sat-mon", "2027-01-04T22:30:00", "2027-01-04T23:00:00+01:00"},
        {"22:00", "23:00", "wed,sat-mon", "2027-01-05T22:30:00", "closed"},
        {"08:00", "08:00", "mon", "2027-01-05T07:59:00", "2027-01-05T08:00:00+01:00"},
        {"23:00", "07:00", "mon-sun", "2027-03-28T03:30:00", "2027-03-28T07:00:00+02:00"},
        {"23:00", "07:00", "mon-sun", "2027-10-31T06:00:00", "2027-10-31T07:00:00+01:00"},
    };
    // Until is called a second time only to put the actual answer into the failure message.
    for (const auto &c : cases)
        QVERIFY2(Until(Cap(c.from, c.to, c.days), c.at) == QLatin1String(c.until),
                 qPrintable(QStringLiteral("%1-%2 %3 at %4: %5").arg(c.from, c.to, c.days, c.at, Until(Cap(c.from, c.to, c.days), c.at))));
}

// The lowest limit of each channel holds, until the first cap ends; a cap for other units is not there.
void TestCapWindows::capsOnOneUnitAsOne()
{
    // Beside the 50 for MUS volume that Cap gives it, late has its MUS volume read again as 60 and
    // a KTV volume of 30. The key is written in odd case, and the expected JSON names it KTV
    // volume, so key case does not matter.
    CapConfig late = Cap("01:00", "05:00", "mon-sun");
    late.name = QStringLiteral("late");
    QVERIFY(ReadCapKey(late, QStringLiteral("MUS volume"), QStringLiteral("60")).isEmpty());
    QVERIFY(ReadCapKey(late, QStringLiteral("ktv VOLUME"), QStringLiteral("30")).isEmpty());
    // At 02:00 all three are open: night from 23:00 to 07:00, late from 01:00 to 05:00, and an
    // all-day cap for room2 only.
    const QList<CapConfig> caps{Cap("23:00", "07:00", "mon-sun"), late, Cap("00:00", "00:00", "mon-sun", "room2")};
    const QList<OpenCap> open = OpenCaps(caps, At("2027-01-02T02:00:00"));
    QCOMPARE(open.size(), 3);
    // For room1 the room2 cap is left out. MUS volume takes the lower of 50 and 60, KTV volume
    // comes from late alone, the names are joined in order, and the end is late's 05:00, the
    // earlier of the two ends.
    const std::optional<CapInForce> held = CapOn(open, QStringLiteral("room1"));
    QVERIFY(held);
    QCOMPARE(CapJson(held).toObject(),
             (QJsonObject{{"name", "night, late"},
                          {"names", QJsonObject{{"en", "night, late"}, {"zh", "night, late"}}},
                          {"until", "2027-01-02T05:00:00+01:00"},
                          {"limits", QJsonObject{{"MUS volume", 50}, {"KTV volume", 30}}}}));
    // At noon only the room2 cap is open, so room1 has no cap in force.
    QVERIFY(!CapOn(OpenCaps(caps, At("2027-01-02T12:00:00")), QStringLiteral("room1")));
    // With no cap in force the JSON is null, not an empty object.
    QVERIFY(CapJson(std::nullopt).isNull());
}

// Each row is the body of a [cap night] section and the text the read must report, which is empty
// for a good section.
void TestCapWindows::sectionsRead_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("fault");
    // Written as 7:00 with no leading zero, to is still read as seven o'clock. Each key that
    // sectionsRead checks is set here.
    const QString whole = QStringLiteral("from=23:00\nto=7:00\ndays=mon-fri\nunits=room1\nMIC volume=45\nwatch-seconds=5\n");
    QTest::newRow("whole") << whole << QString();
    QTest::newRow("hour") << "from=24:00\nto=07:00\nMUS volume=5\n" << ":3: from takes a time of day, HH:MM";
    QTest::newRow("day") << "from=23:00\nto=07:00\ndays=mon-xmas\n" << ":5: days takes days";
    QTest::newRow("volume") << "from=23:00\nto=07:00\nMUS volume=81\n" << ":5: MUS volume takes 0 to 80";
    QTest::newRow("key") << "from=23:00\nto=07:00\nbass=3\n" << ":5: a cap has no key \"bass\"";
    QTest::newRow("no to") << "from=23:00\nMUS volume=5\n" << ":2: [cap night] needs from= and to=";
    QTest::newRow("no limit") << "from=23:00\nto=07:00\n" << ":2: [cap night] holds no volume";
    // The reader is told of room1 only, so room9 names no unit.
    QTest::newRow("unit") << "from=23:00\nto=07:00\nMUS volume=5\nunits=room1,room9\n" << ":2: [cap night]: no unit is named \"room9\"";
}

// A cap's section in the configuration file, and what is said of a wrong one, with its line.
void TestCapWindows::sectionsRead()
{
    QFETCH(QString, section);
    QFETCH(QString, fault);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("quorind.conf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The section sits between a [service] section and the one unit's section.
    file.write(("[service]\n[cap night]\n" + section + "[room1]\nport=/dev/ttyS0\n").toUtf8());
    file.close();
    QString error;
    const std::optional<ReloadableConfig> config = ReadReloadableConfig(file.fileName(), {QStringLiteral("room1")}, &error);
    // For a bad section only the message is checked, and by containment, so text around the line
    // number and message may vary.
    if (!fault.isEmpty()) {
        QVERIFY2(error.contains(fault), qPrintable(error));
        return;
    }
    QVERIFY2(config, qPrintable(error));
    QCOMPARE(config->caps.size(), 1);
    const CapConfig &cap = config->caps[0];
    QCOMPARE(cap.name, QStringLiteral("night"));
    // to is held as an optional, and a read that succeeded has set it; the no to row shows a
    // section without it is refused.
    QCOMPARE(*cap.to, QTime(7, 0));
    QCOMPARE(cap.days, WeekDays(0x1F));
    QCOMPARE(cap.units, QStringList{"room1"});
    // Only MIC volume is set, so only its slot holds a limit and the other two read -1.
    QCOMPARE(cap.limits, (std::array<int, 3>{-1, 45, -1}));
    QCOMPARE(cap.watchSeconds, 5);
}

// Runs as a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCapWindows)
#include "tst_capwindows.moc"
