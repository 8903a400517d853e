/*
 * Checks the service's MQTT bridge against a real mosquitto broker, which each test starts with
 * three users whose rights come from the ACL text. MqttSection writes the service's password file
 * and its [mqtt] config section. A Listener subscribed as the automation user watches what is
 * published, and commands are published as that user or as the intruder. The first test covers
 * Home Assistant discovery configs, state, availability, audit and result topics, and clamped,
 * refused and enforced commands against a golden settings file. The second covers a broker
 * restart, two prefixes sharing one broker, and the last will after the service is killed.
 */
#include "FactorySettings.h"
#include "Mosquitto.h"
#include "NamedSettings.h"
#include "ServiceFixture.h"
#include "SettingsFile.h"

#include <QJsonArray>
#include <QtTest>
#include <csignal>

namespace {

// The service's broker account; MqttSection writes its password to the file named by password-file
// and uses username quorind to match.
const Mosquitto::User Service{QStringLiteral("quorind"), QStringLiteral("service-secret")};
const Mosquitto::User Automation{QStringLiteral("ha"), QStringLiteral("automation-secret")};
const Mosquitto::User Intruder{QStringLiteral("intruder"), QStringLiteral("intruder-secret")};

// quorind may read and write under quorin/ and homeassistant/. ha reads everything but writes only
// to topics shaped quorin/+/+/set. intruder may only read, so its publishes are dropped by the
// broker.
const QString Acl = QStringLiteral("user quorind\ntopic readwrite quorin/#\ntopic readwrite homeassistant/#\n\n"
                                   "user ha\ntopic read #\ntopic write quorin/+/+/set\n\n"
                                   "user intruder\ntopic read #\n");

// Returns the [mqtt] section for the broker's port, the password file and the prefix. The prefix
// roots every topic; for example, quorin/venue1 gives quorin/venue1/room1/set.
QString MqttSection(const Mosquitto &broker, const QString &passwordFile, const QString &prefix)
{
    QFile file(passwordFile);
    file.open(QIODevice::WriteOnly);
    file.write(Service.password.toUtf8() + '\n');
    return QStringLiteral("[mqtt]\nurl=mqtt://127.0.0.1:%1\nusername=quorind\npassword-file=%2\nprefix=%3\n")
        .arg(broker.port).arg(passwordFile, prefix);
}

// Feeds an upload frame to the simulated processor one byte at a time, so the unit already holds
// the value before the service connects and no traffic passes through the service.
void Preset(SimulatorTerminal &sim, ParamBlock block, quint8 selector, quint8 address, quint8 value)
{
    for (quint8 b : SettingFrame(UploadOp, block, selector, address, value))
        sim.Processor().Receive(b);
}

// Payloads that are missing or not JSON give an empty object, so field lookups come back null and
// the test does not stop.
QJsonObject Object(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

} // namespace

class TestMqtt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void discoveryAndCommands();
    void outagesPrefixesAndLastWill();
};

void TestMqtt::initTestCase()
{
    // Because a path list is given, findExecutable looks only in /usr/sbin and not in PATH.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin")}).isEmpty(),
             "mosquitto is not installed");
}

// Every entity Home Assistant needs, field by field; a command over MQTT reaches the
// unit as the API's does, clamped; what the ACL or the role forbids reaches nothing; the
// approved values written back are asked and announced as any change.
void TestMqtt::discoveryAndCommands()
{
    Mosquitto broker({Service, Automation, Intruder}, Acl);
    QVERIFY(broker.Start());
    QTemporaryDir dir;
    SettingsSnapshot approved = FactorySettings();
    // The golden file differs from factory settings in this music value and in the channel limit;
    // with enforce=true the service writes the golden music value back to the unit as user
    // quorind.
    approved.music[0][3] = 14;
    approved.vol[SettingsSnapshot::LimitIndex(1, 1)] = 60;  // as preset below
    QVERIFY(WriteSettingsFile(dir.filePath(QStringLiteral("golden.txt")), approved, false));
    ServiceFixture f(1, QStringLiteral("watch-seconds=3600\n") + MqttSection(broker, dir.filePath(QStringLiteral("pw")), QStringLiteral("quorin/venue1")),
                     QStringLiteral("golden=%1\nenforce=true").arg(dir.filePath(QStringLiteral("golden.txt"))));
    // Preset before Start, so 60 is the power-on maximum the service reads; both the mic_volume
    // max and the clamp of 75 below come from it.
    Preset(f.Sim(0), ParamBlock::ChannelMaximum, 0, 1, 60);
    // Subscribed to everything before Start, so nothing the service publishes at connection is
    // missed.
    Listener listener(broker, Automation, QStringLiteral("#"));
    QVERIFY(f.Start());
    const QString base = QStringLiteral("quorin/venue1/room1");
    // A mute field in state shows that the first full state has been published.
    QTRY_VERIFY_WITH_TIMEOUT(!Object(listener.Last(base + QStringLiteral("/state")))[QStringLiteral("mute")].isNull(), 10000);

    QTRY_COMPARE_WITH_TIMEOUT(Object(listener.Last(base + QStringLiteral("/audit")))[QStringLiteral("result")].toString(),
                              QStringLiteral("enforced"), 10000);
    const QJsonObject enforced = Object(listener.Last(base + QStringLiteral("/audit")));
    QCOMPARE(enforced[QStringLiteral("user")].toString(), QStringLiteral("quorind"));
    QCOMPARE(enforced[QStringLiteral("new")].toInt(), 14);
    QCOMPARE(f.Sim(0).Processor().Value(ParamBlock::MusicParam, 0, MusicParams[3].address), quint8(14));
    QFile log(f.Path(QStringLiteral("audit.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QStringList results;
    // Only audit.log lines for the enforced setting are kept; they must read asked, then enforced.
    for (const QByteArray &line : log.readAll().trimmed().split('\n'))
        if (Object(line)[QStringLiteral("setting")] == enforced[QStringLiteral("setting")])
            results << Object(line)[QStringLiteral("result")].toString();
    QCOMPARE(results, (QStringList{QStringLiteral("asked"), QStringLiteral("enforced")}));
    QCOMPARE(listener.Last(QStringLiteral("quorin/venue1/status")), QByteArray("online"));
    QCOMPARE(listener.Last(base + QStringLiteral("/availability")), QByteArray("online"));

    // The device id is the prefix and room joined by underscores; each entity's config topic is
    // homeassistant/<component>/<id>_<key>/config.
    const QString id = QStringLiteral("quorin_venue1_room1");
    const auto config = [&](const QString &component, const QString &key) {
        return Object(listener.Last(QStringLiteral("homeassistant/%1/%2_%3/config").arg(component, id, key)));
    };
    // Waited on until the max from the preset limit shows up in the config.
    QTRY_COMPARE_WITH_TIMEOUT(config(QStringLiteral("number"), QStringLiteral("mic_volume"))[QStringLiteral("max")].toInt(), 60, 5000);
    for (const char *key : {"mus_volume", "mic_volume", "ktv_volume"}) {
        const QJsonObject number = config(QStringLiteral("number"), QLatin1String(key));
        QCOMPARE(number[QStringLiteral("command_topic")].toString(), base + QStringLiteral("/set"));
        QCOMPARE(number[QStringLiteral("state_topic")].toString(), base + QStringLiteral("/state"));
        QCOMPARE(number[QStringLiteral("min")].toInt(), 0);
        QVERIFY(number[QStringLiteral("command_template")].toString().contains(QStringLiteral("{{ value | int }}")));
        QVERIFY(number[QStringLiteral("value_template")].toString().startsWith(QStringLiteral("{{ value_json[")));
    }
    const QJsonObject mute = config(QStringLiteral("switch"), QStringLiteral("mute"));
    QCOMPARE(mute[QStringLiteral("payload_on")].toString(), QStringLiteral("{\"mute\": \"ON\"}"));
    QCOMPARE(mute[QStringLiteral("state_on")].toString(), QStringLiteral("ON"));
    QCOMPARE(config(QStringLiteral("select"), QStringLiteral("program"))[QStringLiteral("options")].toArray(),
             (QJsonArray{"KTV1", "KTV2", "EFF1", "EFF2"}));
    QCOMPARE(config(QStringLiteral("select"), QStringLiteral("key"))[QStringLiteral("options")].toArray().size(), 11);
    QCOMPARE(config(QStringLiteral("binary_sensor"), QStringLiteral("online"))[QStringLiteral("state_topic")].toString(),
             base + QStringLiteral("/availability"));
    QCOMPARE(config(QStringLiteral("binary_sensor"), QStringLiteral("drift"))[QStringLiteral("device_class")].toString(),
             QStringLiteral("problem"));
    // Every entity shares the device identifier and the prefix's status topic for availability,
    // and its unique_id is the device id followed by its key.
    for (const auto &[component, key] : QList<std::pair<QString, QString>>{
             {"number", "mus_volume"}, {"switch", "mute"}, {"select", "key"}, {"binary_sensor", "drift"}}) {
        const QJsonObject entity = config(component, key);
        QCOMPARE(entity[QStringLiteral("unique_id")].toString(), id + QLatin1Char('_') + key);
        QCOMPARE(entity[QStringLiteral("device")][QStringLiteral("identifiers")][0].toString(), id);
        QCOMPARE(entity[QStringLiteral("device")][QStringLiteral("model")].toString(), QStringLiteral("QSV-416MZ"));
        QCOMPARE(entity[QStringLiteral("availability")][0][QStringLiteral("topic")].toString(), QStringLiteral("quorin/venue1/status"));
        QVERIFY(!entity[QStringLiteral("name")].toString().isEmpty());
    }

    // A command above the power-on maximum is clamped; its result and audit are published.
    qsizetype before = f.Sim(0).Received().size();
    // before, taken just above, marks where the unit's received frames stood, so only frames after
    // the publish are searched.
    QVERIFY(broker.Publish(Automation, base + QStringLiteral("/set"), R"({"MIC volume": 75})"));
    QTRY_VERIFY_WITH_TIMEOUT(!listener.Last(base + QStringLiteral("/result")).isEmpty(), 5000);
    // The frame given in hex must be among those the unit received after the command.
    QVERIFY(f.Sim(0).Received().mid(before).contains(QByteArray::fromHex("cd020600013c")));
    QCOMPARE(Object(listener.Last(base + QStringLiteral("/result")))[QStringLiteral("status")].toInt(), 200);
    // The audit gives the clamped 60, not the 75 that was asked.
    QCOMPARE(Object(listener.Last(base + QStringLiteral("/audit")))[QStringLiteral("new")].toInt(), 60);
    QTRY_COMPARE_WITH_TIMEOUT(Object(listener.Last(base + QStringLiteral("/state")))[QStringLiteral("MIC volume")].toInt(), 60, 5000);

    // Refused by the role (staff may not touch an equaliser) and by the ACL: nothing reaches the unit.
    QVERIFY(broker.Publish(Automation, base + QStringLiteral("/set"), R"({"MUSIC1 57Hz": 3})"));
    // The value is refused with 403, and the non-JSON payload after it gets 400.
    QTRY_COMPARE_WITH_TIMEOUT(Object(listener.Last(base + QStringLiteral("/result")))[QStringLiteral("status")].toInt(), 403, 5000);
    QVERIFY(broker.Publish(Automation, base + QStringLiteral("/set"), "not json"));
    QTRY_COMPARE_WITH_TIMEOUT(Object(listener.Last(base + QStringLiteral("/result")))[QStringLiteral("status")].toInt(), 400, 5000);
    before = f.Sim(0).Received().size();
    // The return value is not checked: the ACL lets the intruder read only, so this write should
    // never reach the service.
    broker.Publish(Intruder, base + QStringLiteral("/set"), R"({"MIC volume": 5})");
    QTest::qWait(1000);
    // Not a single frame-start byte may reach the unit during the second that follows.
    QVERIFY(!f.Sim(0).Received().mid(before).contains(char(FrameStart)));
}

// The broker killed and started again: everything is said again; two services with their
// own prefixes on one broker do not mix; a service killed is marked offline by its last will.
void TestMqtt::outagesPrefixesAndLastWill()
{
    Mosquitto broker({Service, Automation, Intruder}, Acl);
    QVERIFY(broker.Start());
    QTemporaryDir dir;
    ServiceFixture one(1, MqttSection(broker, dir.filePath(QStringLiteral("pw1")), QStringLiteral("quorin/venue1")));
    // Only the second service has watch-seconds, so its unit stays quiet once the read at
    // connection is done; only the first one has user ada.
    ServiceFixture two(1, QStringLiteral("watch-seconds=3600\n") + MqttSection(broker, dir.filePath(QStringLiteral("pw2")), QStringLiteral("quorin/venue2")));
    QCOMPARE(one.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QVERIFY(one.Start() && two.Start());
    {
        Listener listener(broker, Automation, QStringLiteral("quorin/#"));
        QTRY_VERIFY_WITH_TIMEOUT(!Object(listener.Last(QStringLiteral("quorin/venue2/room1/state")))[QStringLiteral("mute")].isNull(), 10000);
        // Once its whole read at connection is over, the second venue's unit hears nothing more.
        QTRY_VERIFY_WITH_TIMEOUT(two.Sim(0).Processor().FramesReceived() >= 8 + ReadAllFrameCount, 10000);
        // Baseline for the second venue's unit, taken just after its read at connection has ended,
        // as the wait above ensures.
        const qsizetype second = two.Sim(0).Received().size();
        QVERIFY(broker.Publish(Automation, QStringLiteral("quorin/venue1/room1/set"), R"({"KTV volume": 44})"));
        // The KTV volume command lands on channel volume selector 0, address 2, of the first
        // venue's unit.
        QTRY_COMPARE_WITH_TIMEOUT(one.Sim(0).Processor().Value(ParamBlock::ChannelVolume, 0, 2), quint8(44), 5000);
        QVERIFY(!two.Sim(0).Received().mid(second).contains(char(FrameStart)));
        // The second prefix publishes no result, because the command named only venue1.
        QCOMPARE(listener.Count(QStringLiteral("quorin/venue2/room1/result")), 0);
    }

    // The listener's scope has already closed, so it is gone before the broker stops.
    broker.Stop();
    // Meanwhile the API goes on.
    const QString admin = one.Login(QStringLiteral("ada"));
    // This change is made while the broker is down, and it must still reach the state topic once
    // the service reconnects, which may take up to 40 s.
    QCOMPARE(one.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"MUS volume": 33})", admin).status, 200);
    QVERIFY(broker.Start());
    Listener after(broker, Automation, QStringLiteral("#"));
    QTRY_COMPARE_WITH_TIMEOUT(Object(after.Last(QStringLiteral("quorin/venue1/room1/state")))[QStringLiteral("MUS volume")].toInt(), 33, 40000);
    // Discovery configs are published again after the reconnect, and not only state.
    QTRY_VERIFY_WITH_TIMEOUT(!after.Last(QStringLiteral("homeassistant/switch/quorin_venue1_room1_mute/config")).isEmpty(), 5000);
    QCOMPARE(after.Last(QStringLiteral("quorin/venue1/status")), QByteArray("online"));

    ::kill(pid_t(one.Process().processId()), SIGKILL);
    // SIGKILL gives the service no chance to publish offline itself, so this value can only come
    // from its last will; up to a minute is allowed.
    QTRY_COMPARE_WITH_TIMEOUT(after.Last(QStringLiteral("quorin/venue1/status")), QByteArray("offline"), 60000);
    // The second service, still running, keeps its own status online.
    QCOMPARE(after.Last(QStringLiteral("quorin/venue2/status")), QByteArray("online"));
}

QTEST_GUILESS_MAIN(TestMqtt)
#include "tst_mqtt.moc"
