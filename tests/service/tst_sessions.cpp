/*
 * Integration tests of a room's session against a running service, an MQTT broker and a simulated
 * unit: opening sends the room's open scene, closing sends its close scene, and wrong roles or
 * wrong states are refused with a code. Requests go in over HTTP through Ask and over MQTT through
 * the broker. Outcomes are checked three ways: the frames the simulator records via Frames, the
 * session object that Session reads from the units list, and the messages a Listener sees. The
 * second test moves a faked clock to check a timed close, its warning and a restart in between.
 */
#include "Mosquitto.h"
#include "ServiceFixture.h"

#include <QtTest>

namespace {

// Neither scene is marked for staff: a room's own scenes go with its session all the same.
const QByteArray Scenes = "[scene party]\nMUS volume=60\nkey=#2\n"
                          "[scene house]\nMUS volume=20\nkey=natural\nmute=on\n";
// Room settings: the party scene is sent on open and the house scene on close, and a timed session
// is warned warn-minutes before its end, when the volumes are lowered by warn-steps (60 becomes 56
// in the second test).
const QString Room = QStringLiteral("open-scene=party\nclose-scene=house\nwarn-minutes=5\nwarn-steps=4\n");
// Compared as a whole list and in order, so one extra, missing or reordered frame fails the test.
const QStringList PartyFrames{"cd 01 06 00 00 00", "cd 01 05 00 00 00", "cd 02 06 00 00 3c", "cd 02 0b 00 00 07"};
// Six frames against the party scene's four; the timed test matches only the last six frames it
// records, because the list it records also starts earlier than the close.
const QStringList HouseFrames{"cd 01 06 00 00 00", "cd 01 05 00 00 00", "cd 02 06 00 00 14", "cd 02 0b 00 00 05",
                              "cd 01 07 00 00 00", "cd 02 07 00 00 01"};
// Per the access lines below, this account may read and write under quorin/# and homeassistant/#,
// while the desk may read anything but write only to session topics.
const Mosquitto::User Service{QStringLiteral("quorind"), QStringLiteral("service-secret")};
const Mosquitto::User Desk{QStringLiteral("desk"), QStringLiteral("desk-secret")};

// Adds the scene sections after what the fixture already wrote into the config file; whether the
// open and the write succeed is not checked.
void Append(const ServiceFixture &f, const QByteArray &text)
{
    QFile file(f.ConfigPath());
    file.open(QIODevice::Append);
    file.write(text);
}

// Yields an empty object when any key along the path is absent, since Qt's JSON lookups then give
// undefined and toObject() of that is empty.
QJsonObject Session(ServiceFixture &f, const QString &token)
{
    return f.Call("GET", QStringLiteral("/api/v1/units"), {}, token).Json()["units"][0]["session"].toObject();
}

HttpReply Ask(ServiceFixture &f, const QString &token, const QByteArray &body)
{
    return f.Call("POST", QStringLiteral("/api/v1/units/room1/session"), body, token);
}

// Every frame the unit takes from now on, as hex.
std::shared_ptr<QStringList> Frames(SimulatorTerminal &sim)
{
    // A shared pointer lets the list outlive this function while the callback keeps appending to
    // it; setting OnFrame replaces any callback set before, and only the first six bytes of each
    // frame are kept.
    auto frames = std::make_shared<QStringList>();
    sim.Processor().OnFrame = [frames](const CommandFrame &frame) {
        *frames << QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(frame.data()), 6).toHex(' '));
    };
    return frames;
}

} // namespace

class TestSessions : public QObject
{
    Q_OBJECT

private slots:
    void openAndCloseSendTheirScenesAtEachDoor();
    void untilWarnsClosesAndOutlivesARestart();
};

// The front desk opens over MQTT, staff close over HTTP: each sends exactly its scene; a
// viewer opens nothing, and an open over an open or a close of an idle room is refused.
void TestSessions::openAndCloseSendTheirScenesAtEachDoor()
{
    // The desk's write pattern quorin/+/+/session matches quorin/v/room1/session: each plus sign
    // stands for one level, here v and room1.
    Mosquitto broker({Service, Desk}, QStringLiteral("user quorind\ntopic readwrite quorin/#\ntopic readwrite homeassistant/#\n\n"
                                                     "user desk\ntopic read #\ntopic write quorin/+/+/session\n"));
    QVERIFY(broker.Start());
    // With prefix quorin/v, every topic below is under quorin/v, as in quorin/v/status and
    // quorin/v/room1/session.
    ServiceFixture f(1, QStringLiteral("[mqtt]\nurl=mqtt://127.0.0.1:%1\nusername=quorind\npassword-file=%2\nprefix=quorin/v\nrole=staff\n")
                            .arg(broker.port).arg(broker.PasswordFile(Service)), Room);
    Append(f, Scenes);
    Listener listener(broker, Desk, QStringLiteral("#"));
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("vic"), QStringLiteral("--role"), QStringLiteral("viewer")}), 0);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("sam"), QStringLiteral("--role"), QStringLiteral("staff"),
                     QStringLiteral("--units"), QStringLiteral("room1")}), 0);
    QVERIFY(f.Start());
    const QString viewer = f.Login(QStringLiteral("vic")), staff = f.Login(QStringLiteral("sam"));
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(staff, 0), QStringLiteral("online"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!f.Call("GET", QStringLiteral("/api/v1/units"), {}, staff).Json()["units"][0]["live"]["mute"].isNull(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(listener.Last(QStringLiteral("quorin/v/status")), QByteArray("online"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(listener.Last(QStringLiteral("homeassistant/sensor/quorin_v_room1_session/config")).contains("session.state"), 5000);
    // Recording starts only after the unit is online, its live mute is known and the broker has
    // the status and discovery messages, so start-up traffic is kept out of the list compared with
    // PartyFrames.
    const auto frames = Frames(f.Sim(0));

    // Sent before any open, so the equality with PartyFrames below also shows that the refused
    // request produced no frames.
    HttpReply r = Ask(f, viewer, R"({"state": "open"})");
    QCOMPARE(r.status, 403);
    QCOMPARE(r.Json()["code"].toString(), QStringLiteral("forbidden-session"));
    QVERIFY(broker.Publish(Desk, QStringLiteral("quorin/v/room1/session"), R"({"state": "open", "party": "Wang, 6 guests"})"));
    // The desk's publish gets no HTTP reply; its outcome comes back on the result topic with an
    // HTTP-style status.
    QTRY_VERIFY_WITH_TIMEOUT(!listener.Last(QStringLiteral("quorin/v/room1/session/result")).isEmpty(), 5000);
    QCOMPARE(QJsonDocument::fromJson(listener.Last(QStringLiteral("quorin/v/room1/session/result")))["status"].toInt(), 200);
    QCOMPARE(*frames, PartyFrames);
    QCOMPARE(Session(f, staff)["state"].toString(), QStringLiteral("in-use"));
    QCOMPARE(Session(f, staff)["party"].toString(), QStringLiteral("Wang, 6 guests"));
    // The state topic records that the session was opened over MQTT.
    QTRY_COMPARE_WITH_TIMEOUT(QJsonDocument::fromJson(listener.Last(QStringLiteral("quorin/v/room1/state")))["session"]["by"].toString(),
                              QStringLiteral("mqtt"), 5000);

    // Refused with 409 because the session is already open; the list is cleared only afterwards,
    // so the close's frames are compared alone.
    r = Ask(f, staff, R"({"state": "open", "scene": "house"})");
    QCOMPARE(r.status, 409);
    QCOMPARE(r.Json()["code"].toString(), QStringLiteral("session-open"));
    frames->clear();
    r = Ask(f, staff, R"({"state": "close"})");
    QCOMPARE(r.status, 200);
    QCOMPARE(*frames, HouseFrames);
    QCOMPARE(r.Json()["session"].toObject()["state"].toString(), QStringLiteral("idle"));
    // A second close finds the room idle.
    QCOMPARE(Ask(f, staff, R"({"state": "close"})").Json()["code"].toString(), QStringLiteral("session-not-open"));
    // 25:00 is not a time of day, so the open is refused before it can change anything.
    QCOMPARE(Ask(f, staff, R"({"state": "open", "until": "25:00"})").Json()["code"].toString(), QStringLiteral("bad-until"));
}

// A session opened until 23:30 survives a restart of the service, steps the volumes down
// by warn-steps at 23:25 and is closed by the service at 23:30.
void TestSessions::untilWarnsClosesAndOutlivesARestart()
{
    // No MQTT section here, only the room settings.
    ServiceFixture f(1, {}, Room);
    Append(f, Scenes);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    // The failure message states the reason a faked clock could not be set up.
    QVERIFY2(f.UnderClock(QStringLiteral("2027-01-01 23:00:00")), "libfaketime is not installed");
    QVERIFY(f.Start());
    const QString admin = f.Login(QStringLiteral("ada"));
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(admin, 0), QStringLiteral("online"), 10000);
    const HttpReply opened = Ask(f, admin, R"({"state": "open", "until": "23:30", "party": "Li"})");
    QCOMPARE(opened.status, 200);
    // The bare time 23:30 becomes that time on the faked current day, written with the zone
    // offset.
    QCOMPARE(opened.Json()["session"].toObject()["until"].toString(), QStringLiteral("2027-01-01T23:30:00+01:00"));
    // 60 is the party scene's MUS volume, so this shows the open scene reached the simulator.
    QCOMPARE(f.Sim(0).Processor().Value(ParamBlock::ChannelVolume, 0, 0), quint8(60));

    f.Stop();
    QVERIFY(f.Start());
    // The session read after the restart must equal the one the open returned, field for field.
    QCOMPARE(Session(f, admin), opened.Json()["session"].toObject());
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(admin, 0), QStringLiteral("online"), 10000);

    // Two seconds before the warning at 23:25, which is 23:30 minus warn-minutes 5.
    f.SetClock(QStringLiteral("2027-01-01 23:24:58"));
    // After the warning: 60 from the party scene minus warn-steps 4 gives 56.
    QTRY_COMPARE_WITH_TIMEOUT(f.Sim(0).Processor().Value(ParamBlock::ChannelVolume, 0, 0), quint8(56), 10000);
    QVERIFY(Session(f, admin)["warned"].toBool());
    const auto frames = Frames(f.Sim(0));
    f.SetClock(QStringLiteral("2027-01-01 23:29:58"));
    QTRY_COMPARE_WITH_TIMEOUT(Session(f, admin)["state"].toString(), QStringLiteral("idle"), 10000);
    // Warning-step frames may come before the close, so only the tail the length of HouseFrames is
    // compared.
    QCOMPARE(frames->mid(frames->size() - HouseFrames.size()), HouseFrames);
    QFile audit(f.Path(QStringLiteral("audit.log")));
    QVERIFY(audit.open(QIODevice::ReadOnly));
    // The service itself closed the session, so the audit entry names "session" as the one who
    // acted.
    QVERIFY(audit.readAll().contains(R"("by":"session","party":"Li","result":"closed")"));
}

QTEST_GUILESS_MAIN(TestSessions)
#include "tst_sessions.moc"
