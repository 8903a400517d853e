/*
 * Unit tests of StateMessage, which writes a UnitState as JSON, and FromStateMessage, which reads
 * one back. A round trip must keep every field, the cap's zone offset included, and writing what
 * was read must give the same JSON again. Further tests check the words meant for home automation
 * and that a field of the wrong type or form is read as unknown, the same as in a default
 * UnitState.
 */
#include "StateMessage.h"

#include "CommandFrame.h"

#include <QtTest>

namespace {

// Every field is set; the cap's end carries a +01:00 offset, so a round trip must keep the offset
// and not only the instant.
UnitState Known()
{
    UnitState state;
    state.model = ModelCode;
    state.drift = 2;
    state.volume = {40, 0, 63};
    state.maximum = {60, 50, 63};
    state.mute = 1;
    state.key = 3;
    state.program = 21;
    state.cap = CapInForce{QStringLiteral("night, late"), QDateTime::fromString(QStringLiteral("2026-12-11T23:30:00+01:00"), Qt::ISODate),
                           {45, -1, 30}, 0, {}};
    state.scene = QStringLiteral("quiet");
    state.sceneModified = true;
    state.session = {RoomSession::State::InUse, QDateTime::fromString(QStringLiteral("2026-12-11T21:00:00+01:00"), Qt::ISODate),
                     QDateTime::fromString(QStringLiteral("2026-12-11T23:30:00+01:00"), Qt::ISODate),
                     QStringLiteral("Wang, 6 guests"), QStringLiteral("party"), QStringLiteral("till"), true};
    return state;
}

// Field by field, so a failure names the field that differs; the cap is compared only when both
// states have one.
void CompareStates(const UnitState &read, const UnitState &said)
{
    QCOMPARE(read.model, said.model);
    QCOMPARE(read.drift, said.drift);
    QCOMPARE(read.volume, said.volume);
    QCOMPARE(read.maximum, said.maximum);
    QCOMPARE(read.mute, said.mute);
    QCOMPARE(read.key, said.key);
    QCOMPARE(read.program, said.program);
    QCOMPARE(read.cap.has_value(), said.cap.has_value());
    if (read.cap) {
        QCOMPARE(read.cap->name, said.cap->name);
        QCOMPARE(read.cap->until, said.cap->until);
        // QDateTime equality compares instants only, so the offset needs its own comparison.
        QCOMPARE(read.cap->until.offsetFromUtc(), said.cap->until.offsetFromUtc());
        QCOMPARE(read.cap->limits, said.cap->limits);
    }
    QCOMPARE(read.scene, said.scene);
    QCOMPARE(read.sceneModified, said.sceneModified);
    // The session is compared whole through its own operator==.
    QVERIFY(read.session == said.session);
}

} // namespace

class TestStateMessage : public QObject
{
    Q_OBJECT

private slots:
    void headOfficeReadsWhatVenueSaid_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("everything known") << 0;
        QTest::newRow("nothing known") << 1;
        QTest::newRow("mute off, scene as recalled") << 2;
    }
    void headOfficeReadsWhatVenueSaid()
    {
        QFETCH(int, which);
        // Row 1 is a default state in which nothing is known; row 2 holds mute 0, sceneModified
        // false and no cap, so values that read as false must not be lost as unknown.
        UnitState said = which == 1 ? UnitState() : Known();
        if (which == 2) {
            said.mute = 0;
            said.sceneModified = false;
            said.cap.reset();
        }
        const QJsonObject message = StateMessage(said);
        CompareStates(FromStateMessage(message), said);
        // Writing what was read gives the same JSON again: nothing added, nothing dropped.
        QCOMPARE(StateMessage(FromStateMessage(message)), message);
    }

    // Home automation reads these words; a head office must not take them for numbers.
    void wordedForHomeAutomation()
    {
        const QJsonObject message = StateMessage(Known());
        // Mute 1 is written as the word ON and the model code as its name, not as numbers.
        QCOMPARE(message[QStringLiteral("mute")].toString(), QStringLiteral("ON"));
        QCOMPARE(message[QStringLiteral("model")].toString(), QStringLiteral("QSV-416MZ"));
        QVERIFY(message[QStringLiteral("key")].isString());
        // A default state writes null for each of the listed keys.
        QVERIFY(message[QStringLiteral("program")].isString());
        for (const char *unknown : {"mute", "key", "program", "drift", "model", "cap", "scene"})
            QVERIFY2(StateMessage(UnitState())[QLatin1String(unknown)].isNull(), unknown);
    }

    // A venue's word is not trusted: what is not in the expected form is unknown.
    void malformedIsUnknown()
    {
        // Each field has the wrong type or form: a volume as a string, a negative volume, maximum
        // as a plain number, mute as a number rather than a word, an unknown key, a program as a
        // number, a fractional drift, another model, a cap as a string and a scene as a bool.
        const QJsonObject message{{QStringLiteral("MUS volume"), QStringLiteral("40")},
                                  {QStringLiteral("MIC volume"), -5},
                                  {QStringLiteral("maximum"), 60},
                                  {QStringLiteral("mute"), 1},
                                  {QStringLiteral("key"), QStringLiteral("no such key")},
                                  {QStringLiteral("program"), 5},
                                  {QStringLiteral("drift"), 1.5},
                                  {QStringLiteral("model"), QStringLiteral("another")},
                                  {QStringLiteral("cap"), QStringLiteral("night")},
                                  {QStringLiteral("scene"), true}};
        // Every one of them must come back as unknown, equal to a default UnitState.
        CompareStates(FromStateMessage(message), UnitState());
    }
};

QTEST_GUILESS_MAIN(TestStateMessage)
#include "tst_statemessage.moc"
