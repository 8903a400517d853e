/*
 * Runs the head office chain end to end on real mosquitto brokers. Two venues each run a quorind
 * with one simulated unit on a broker of its own, bridged to the head office's broker, and a head
 * office quorind follows them through its [chain] section. The cases make changes at a venue and
 * send commands from the head office over the REST API. They then watch the head office's unit
 * list, event stream, audit, alerts and history, and the bytes each simulated unit receives. A
 * ghost venue and a flooding account exist only as messages published by hand at the head office's
 * broker, so answers, alerts and floods can be shaped exactly. Each case builds its own Chain and
 * Starts it before any call.
 */
#include "ChainFollower.h"
#include "Mosquitto.h"
#include "MqttClient.h"
#include "NamedSettings.h"
#include "ServiceFixture.h"

#include <QJsonArray>
#include <QTcpSocket>
#include <QtTest>
#include <csignal>

namespace {

// The venues' quorinds and the automation client log in at the venues' brokers, and the head
// office's quorind at the head office's broker. Ghost logs in at the head office's broker as a
// venue that is never bridged.
const Mosquitto::User Service{QStringLiteral("quorind"), QStringLiteral("service-secret")};
const Mosquitto::User Office{QStringLiteral("hq"), QStringLiteral("office-secret")};
const Mosquitto::User Automation{QStringLiteral("automation"), QStringLiteral("automation-secret")};
const Mosquitto::User Ghost{QStringLiteral("ghost"), QStringLiteral("ghost-secret")};

// Each venue's bridge logs in at the head office's broker under an account of its own. No bridge
// uses the third account; the flood case publishes with it as a venue first seen late.
Mosquitto::User BridgeUser(int venue)
{
    return {QStringLiteral("venue%1").arg(venue), QStringLiteral("bridge-secret-%1").arg(venue)};
}

// Reads a file of the packaged mosquitto configuration from the source tree, so the brokers run
// with the access lists that ship.
QString Packaged(const QString &name)
{
    QFile file(QStringLiteral(QUORIN_SOURCE "/packaging/mosquitto/") + name);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// The packaged access list of a venue's broker, for venue.
QString VenueAcl(const QString &venue)
{
    // The packaged venue list is written for venue1, and each occurrence is renamed.
    return Packaged(QStringLiteral("venue.acl")).replace(QStringLiteral("venue1"), venue);
}

// The packaged access list of the head office's broker, with its venue1 block for each venue.
QString OfficeAcl(const QStringList &venues)
{
    // Everything before the first venue1 block is kept once. The block from there to the end of
    // the file is the per-venue part; it is renamed and appended once per venue, each copy ending
    // in a newline.
    const QString acl = Packaged(QStringLiteral("head-office.acl"));
    const QString block = acl.mid(acl.indexOf(QStringLiteral("user venue1")));
    QString all = acl.left(acl.indexOf(QStringLiteral("user venue1")));
    for (const QString &venue : venues)
        all += QString(block).replace(QStringLiteral("venue1"), venue) + QLatin1Char('\n');
    return all;
}

// Writes a newline-ended password file into the temporary directory and returns its path, for
// password-file= keys and MqttConfig.
QString Secret(const QTemporaryDir &dir, const QString &name, const QString &password)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(password.toUtf8() + '\n');
    return file.fileName();
}

// The head office's broker, and two venues, each a quorind with one simulated unit on a
// broker of its own bridged to the head office's as the packaging's example does; the
// head office's quorind follows them all.
struct Chain
{
    Chain()
    {
        // hq is made persistent before it first starts. venueLostAndBridgeCut stops and restarts
        // it and expects nothing the venues sent meanwhile to be lost.
        hq.persistent = true;
        // As the packaged head office's configuration says: room for a venue's flood.
        hq.extra = QStringLiteral("max_queued_messages 100000\n");
        // Each venue's broker bridges quorin/venueN/# both ways at QoS 1 with a session that is
        // not clean, restarting within seconds. It publishes its connection state on
        // quorin/bridges/venueN, which the head office reads to show a venue cut off.
        for (int v = 1; v <= 2; ++v) {
            Mosquitto &broker = *brokers.emplace_back(std::make_unique<Mosquitto>(
                QList<Mosquitto::User>{Service, Automation}, VenueAcl(QStringLiteral("venue%1").arg(v))));
            broker.extra = QStringLiteral("connection hq\naddress 127.0.0.1:%1\nremote_username %2\nremote_password %3\n"
                                          "remote_clientid bridge-venue%4\ntopic quorin/venue%4/# both 1\ncleansession false\n"
                                          "restart_timeout 1 2\nnotification_topic quorin/bridges/venue%4\n")
                               .arg(hq.port).arg(BridgeUser(v).name, BridgeUser(v).password).arg(v);
            // Each venue's quorind publishes under quorin/venueN on its own broker as the service
            // account, with a long watch interval and a quiet scene for all units that the scene
            // cases recall.
            venues.push_back(std::make_unique<ServiceFixture>(
                1, QStringLiteral("watch-seconds=3600\n[mqtt]\nurl=mqtt://127.0.0.1:%1\nusername=quorind\npassword-file=%2\nprefix=quorin/venue%3\n"
                                  "[scene quiet]\nunits=*\nMUS volume=40\nstaff=true\n")
                       .arg(broker.port).arg(Secret(dir, QStringLiteral("pw%1").arg(v), Service.password)).arg(v)));
        }
        // The head office follows every topic under quorin/ at its own broker as the hq account,
        // and is given no unit of its own.
        office = std::make_unique<ServiceFixture>(
            0, QStringLiteral("[chain]\nurl=mqtt://127.0.0.1:%1\nusername=hq\npassword-file=%2\nprefixes=quorin/#\n")
                   .arg(hq.port).arg(Secret(dir, QStringLiteral("hq"), Office.password)));
    }
    // The brokers start first, the head office's before the venues'. Each venue's admin is added
    // before its service starts, and the head office gets an admin and a staff account. The first
    // failure ends the start with false.
    bool Start()
    {
        if (!hq.Start())
            return false;
        for (auto &broker : brokers)
            if (!broker->Start())
                return false;
        for (auto &venue : venues)
            if (venue->User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}) != 0
                || !venue->Start())
                return false;
        return office->User({QStringLiteral("add"), QStringLiteral("boss"), QStringLiteral("--role"), QStringLiteral("admin")}) == 0
            && office->User({QStringLiteral("add"), QStringLiteral("clerk"), QStringLiteral("--role"), QStringLiteral("staff")}) == 0
            && office->Start();
    }
    // The room as the head office lists it.
    QJsonObject Room(const QString &token, const QString &id)
    {
        // Scans the whole unit list for an id of the form venue/room. An empty object means the
        // head office does not list it, and the QTRY waits lean on that until a room shows up.
        for (const QJsonValue &unit : office->Call("GET", QStringLiteral("/api/v1/units"), {}, token).Json()[QStringLiteral("units")].toArray())
            if (unit[QStringLiteral("id")].toString() == id)
                return unit.toObject();
        return {};
    }
    QJsonArray Audit(const QString &token)
    {
        return office->Call("GET", QStringLiteral("/api/v1/audit?limit=1000"), {}, token).Json()[QStringLiteral("entries")].toArray();
    }
    // A venue's broker account at the head office's broker, publishing as fast as a flood comes.
    std::unique_ptr<MqttClient> Account(const Mosquitto::User &user)
    {
        // Logs in at the head office's broker under a venue's bridge account, so what it sends
        // looks to the head office like that venue's own. Its client id differs from the bridge's,
        // so the bridge keeps its session. The Start error is dropped, and callers wait on
        // IsConnected instead.
        MqttConfig config;
        config.host = QStringLiteral("127.0.0.1");
        config.port = hq.port;
        config.username = user.name;
        config.passwordFile = Secret(dir, user.name, user.password);
        auto client = std::make_unique<MqttClient>(config);
        QString error;
        client->Start({user.name + QStringLiteral("-flood"), true, std::nullopt}, &error);
        return client;
    }
    int VenueVolumes(const QString &token, int value)
    {
        // Counts head office audit entries from venue1 with the given new value; each comparison
        // adds 0 or 1.
        int n = 0;
        for (const QJsonValue &entry : Audit(token))
            n += entry[QStringLiteral("venue")] == QLatin1String("venue1") && entry[QStringLiteral("new")].toInt() == value;
        return n;
    }

    QTemporaryDir dir;
    // The head office's broker knows all three bridge accounts and ghost, and its access list has
    // a venue block for each, venue3 and ghost included, though no broker bridges them.
    Mosquitto hq{{Office, BridgeUser(1), BridgeUser(2), BridgeUser(3), Ghost},
                 OfficeAcl({QStringLiteral("venue1"), QStringLiteral("venue2"), QStringLiteral("venue3"), QStringLiteral("ghost")})};
    std::vector<std::unique_ptr<Mosquitto>> brokers;
    std::vector<std::unique_ptr<ServiceFixture>> venues;
    std::unique_ptr<ServiceFixture> office;
};

// The slash is escaped so that venue1/room1 stays one segment of the path.
const QString Room1 = QStringLiteral("/api/v1/units/venue1%2Froom1/settings");

} // namespace

class TestChain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void headOfficeHasNoUnits();
    void followsVenuesAndCommandsThem();
    void venueLostAndBridgeCut();
    void answersAreTheVenuesOwn();
    void oneVenueKeepsToItsBounds();
    void keepsTheChainsHistory();
};

void TestChain::initTestCase()
{
    // Every case but the first starts brokers. The executable is looked for in /usr/sbin only, and
    // the run stops here when it is missing.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin")}).isEmpty(),
             "mosquitto is not installed");
}

void TestChain::headOfficeHasNoUnits()
{
    // A [chain] service that is also given a unit is refused at start, exiting with code 2 within
    // ten seconds and saying so on standard error.
    ServiceFixture f(1, QStringLiteral("[chain]\nurl=mqtt://127.0.0.1:1883\n"));
    QProcess service;
    service.start(QStringLiteral(QUORIND), {QStringLiteral("--config"), f.ConfigPath()});
    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitCode(), 2);
    QVERIFY(QString::fromLocal8Bit(service.readAllStandardError()).contains(QStringLiteral("has no units")));
}

// A venue's change reaches the head office's list, event stream and audit; an admin's
// command reaches the unit as its frame and comes back with the venue's answer, the
// venue's MQTT role refusing what it refuses; a scene's answer is gathered by room; alerts
// count on their rooms while open; staff send nothing; silence is a 504.
void TestChain::followsVenuesAndCommandsThem()
{
    Chain chain;
    QVERIFY(chain.Start());
    const QString boss = chain.office->Login(QStringLiteral("boss"));
    // The long first wait covers the brokers, bridges and reads coming up. Once venue2 is online,
    // venue1 gets five seconds more.
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("venue2/room1"))[QStringLiteral("state")].toString(), QStringLiteral("online"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("venue1/room1"))[QStringLiteral("state")].toString(), QStringLiteral("online"), 5000);
    const QJsonObject room = chain.Room(boss, QStringLiteral("venue1/room1"));
    QCOMPARE(room[QStringLiteral("venue")].toString(), QStringLiteral("venue1"));
    QCOMPARE(room[QStringLiteral("name")].toString(), QStringLiteral("room1"));
    QCOMPARE(room[QStringLiteral("alerts")].toInt(), 0);
    // The unit's limits are relayed as well, so the head office sees a maximum of 80 for MIC
    // volume.
    QCOMPARE(room[QStringLiteral("live")][QStringLiteral("maximum")][QStringLiteral("MIC volume")].toInt(), 80);

    QTcpSocket events;
    // A raw socket reads the event stream, so its text can be searched as it comes. Waiting for
    // the hello comment makes the stream live before the change is made.
    events.connectToHost(QStringLiteral("127.0.0.1"), chain.office->port);
    QVERIFY(events.waitForConnected(3000));
    events.write("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + boss.toLatin1() + "\r\n\r\n");
    QByteArray heard;
    QTRY_VERIFY_WITH_TIMEOUT((heard += events.readAll()).contains(": hello"), 5000);

    const QString ada = chain.venues[0]->Login(QStringLiteral("ada"));
    // The change is made at venue1 itself by its own admin, and must reach the head office's list,
    // stream and audit.
    QCOMPARE(chain.venues[0]->Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"MUS volume": 33})", ada).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("venue1/room1"))[QStringLiteral("live")][QStringLiteral("MUS volume")].toInt(), 33, 5000);
    // heard keeps every byte read so far, since the id and the value may arrive in different
    // reads.
    QTRY_VERIFY_WITH_TIMEOUT((heard += events.readAll()).contains(R"("id":"venue1/room1")") && heard.contains(R"("MUS volume":33)"), 5000);
    // Exactly one audit entry carries 33, so the bridge neither drops nor doubles it.
    QTRY_COMPARE_WITH_TIMEOUT(chain.VenueVolumes(boss, 33), 1, 5000);

    // Once its whole read at connection is over, the other venue's unit hears nothing more.
    QTRY_VERIFY_WITH_TIMEOUT(chain.venues[1]->Sim(0).Processor().FramesReceived() >= 8 + ReadAllFrameCount, 10000);
    // What each unit has received up to now, so only what follows is searched.
    const qsizetype before[] = {chain.venues[0]->Sim(0).Received().size(), chain.venues[1]->Sim(0).Received().size()};
    const HttpReply set = chain.office->Call("POST", Room1, R"({"MIC volume": 20})", boss);
    QCOMPARE(set.status, 200);
    QCOMPARE(set.Json()[QStringLiteral("results")][0][QStringLiteral("result")].toString(), QStringLiteral("ok"));
    // The command's frame reaches venue1's unit, while no frame start at all reaches venue2's.
    QVERIFY(chain.venues[0]->Sim(0).Received().mid(before[0]).contains(QByteArray::fromHex("cd0206000114")));
    QVERIFY(!chain.venues[1]->Sim(0).Received().mid(before[1]).contains(char(FrameStart)));
    QTRY_COMPARE_WITH_TIMEOUT(chain.VenueVolumes(boss, 20), 1, 5000);

    // The venue itself refuses this setting under the MQTT role the head office's commands arrive
    // with, answering 403 with an error that names staff.
    const HttpReply refused = chain.office->Call("POST", Room1, R"({"MUSIC1 57Hz": 3})", boss);
    QCOMPARE(refused.status, 403);
    QVERIFY(refused.Json()[QStringLiteral("error")].toString().contains(QStringLiteral("staff")));
    // A head office staff account may list units but may not command, may not read the audit, and
    // does not see alert counts.
    const QString clerk = chain.office->Login(QStringLiteral("clerk"));
    QCOMPARE(chain.office->Call("POST", Room1, R"({"MIC volume": 5})", clerk).Json()[QStringLiteral("code")].toString(),
             QStringLiteral("head-office-admins-only"));
    QCOMPARE(chain.office->Call("GET", QStringLiteral("/api/v1/audit"), {}, clerk).status, 403);
    QVERIFY(!chain.Room(clerk, QStringLiteral("venue1/room1")).contains(QStringLiteral("alerts")));

    // A venue that says it is online but never answers.
    QVERIFY(chain.hq.Publish(Ghost, QStringLiteral("quorin/ghost/status"), "online"));
    QVERIFY(chain.hq.Publish(Ghost, QStringLiteral("quorin/ghost/room1/availability"), "online"));
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("ghost/room1"))[QStringLiteral("state")].toString(), QStringLiteral("online"), 5000);
    // A scene recalled at a venue: its answer, paired by the request it echoes, is gathered by room.
    QProcess venue;
    // mosquitto_sub takes ghost's part for one message on the recall topic, and the handler
    // answers with a result that echoes its request.
    venue.start(QStringLiteral("mosquitto_sub"), chain.hq.Client(Office) + QStringList{QStringLiteral("-C"), QStringLiteral("1"),
                                                 QStringLiteral("-t"), QStringLiteral("quorin/ghost/scenes/quiet/recall")});
    QVERIFY(venue.waitForStarted(3000));
    QJsonObject recall;
    // The answer has to go out while the head office's call is still waiting, so Call keeps the
    // event loop turning until its reply comes.
    connect(&venue, &QProcess::readyReadStandardOutput, this, [&] {
        recall = QJsonDocument::fromJson(venue.readAllStandardOutput()).object();
        const QJsonObject result{{QStringLiteral("request"), recall[QStringLiteral("request")]}, {QStringLiteral("status"), 200},
                                 {QStringLiteral("results"), QJsonObject{{QStringLiteral("room1"), QJsonObject{{QStringLiteral("status"), 200}}}}}};
        chain.hq.Publish(Ghost, QStringLiteral("quorin/ghost/scenes/quiet/result"), QJsonDocument(result).toJson());
    });
    // The half second lets mosquitto_sub subscribe before the recall is published.
    QTest::qWait(500);
    const HttpReply scene = chain.office->Call("POST", QStringLiteral("/api/v1/scenes/quiet/recall"), R"({"units": ["ghost/room1"]})", boss);
    QCOMPARE(scene.status, 200);
    // The venue is sent its own room names without the venue prefix, and the answer comes back
    // keyed by the full venue/room id.
    QCOMPARE(recall[QStringLiteral("units")].toArray(), QJsonArray{QStringLiteral("room1")});
    QCOMPARE(scene.Json()[QStringLiteral("results")][QStringLiteral("ghost/room1")][QStringLiteral("status")].toInt(), 200);

    // An alert counts on its room while it is open, however often its beginning is repeated.
    const QByteArray alert = R"({"id":"a1","kind":"offline","unit":"room1","text":"lost","since":"2026-12-11T21:00:00Z","ended":null,"state":"begun"})";
    QVERIFY(chain.hq.Publish(Ghost, QStringLiteral("quorin/ghost/alerts"), alert));
    QVERIFY(chain.hq.Publish(Ghost, QStringLiteral("quorin/ghost/alerts"), alert));
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("ghost/room1"))[QStringLiteral("alerts")].toInt(), 1, 5000);
    QCOMPARE(chain.office->Call("GET", QStringLiteral("/api/v1/alerts"), {}, boss).Json()[QStringLiteral("open")].toArray().size(), 1);
    QVERIFY(chain.hq.Publish(Ghost, QStringLiteral("quorin/ghost/alerts"), QByteArray(alert).replace("begun", "ended")));
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("ghost/room1"))[QStringLiteral("alerts")].toInt(), 0, 5000);
    QCOMPARE(chain.office->Call("GET", QStringLiteral("/api/v1/alerts"), {}, boss).Json()[QStringLiteral("recent")][0][QStringLiteral("venue")].toString(),
             QStringLiteral("ghost"));

    // A venue's word is bounded and must be JSON.
    QVERIFY(chain.hq.Publish(Ghost, QStringLiteral("quorin/ghost/room1/audit"), "not json"));
    QVERIFY(chain.hq.Publish(Ghost, QStringLiteral("quorin/ghost/room1/audit"),
                             R"({"user":"ghost","setting":")" + QByteArray(5000, 'x') + R"("})"));
    QVERIFY(chain.hq.Publish(Ghost, QStringLiteral("quorin/ghost/room1/audit"), R"({"user":"ghost","new":7})"));
    QTRY_VERIFY_WITH_TIMEOUT(chain.office->Call("GET", QStringLiteral("/api/v1/audit?venue=ghost"), {}, boss)
                                 .Json()[QStringLiteral("entries")].toArray().size() == 1, 5000);
    // ghost says it is online, but nothing answers its set topic, so the command ends in a 504.
    const HttpReply silent = chain.office->Call("POST", QStringLiteral("/api/v1/units/ghost%2Froom1/settings"), R"({"MIC volume": 5})", boss);
    QCOMPARE(silent.status, 504);
    QCOMPARE(silent.Json()[QStringLiteral("code")].toString(), QStringLiteral("venue-no-answer"));
}

// The head office's broker away while a venue changes things: the venue's broker keeps the
// audit for the bridge and nothing is lost. A venue's broker gone shows by its bridge's will,
// a venue's quorind killed by its own.
void TestChain::venueLostAndBridgeCut()
{
    Chain chain;
    QVERIFY(chain.Start());
    const QString boss = chain.office->Login(QStringLiteral("boss"));
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("venue1/room1"))[QStringLiteral("state")].toString(), QStringLiteral("online"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("venue2/room1"))[QStringLiteral("state")].toString(), QStringLiteral("online"), 5000);

    // With the head office's broker down, three changes at venue1 still succeed locally. The
    // bridge's QoS 1 and its session that is not clean hold them at the venue's broker until the
    // head office's broker is back.
    chain.hq.Stop(true);
    const QString ada = chain.venues[0]->Login(QStringLiteral("ada"));
    for (int volume : {41, 42, 43})
        QCOMPARE(chain.venues[0]->Call("POST", QStringLiteral("/api/v1/units/room1/settings"),
                                       QStringLiteral(R"({"MUS volume": %1})").arg(volume).toUtf8(), ada).status, 200);
    QVERIFY(chain.hq.Start());
    // The long timeout covers the bridge's reconnect. The two earlier values must each arrive
    // once, neither lost nor repeated.
    QTRY_COMPARE_WITH_TIMEOUT(chain.VenueVolumes(boss, 43), 1, 30000);
    QCOMPARE(chain.VenueVolumes(boss, 41), 1);
    QCOMPARE(chain.VenueVolumes(boss, 42), 1);
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("venue1/room1"))[QStringLiteral("live")][QStringLiteral("MUS volume")].toInt(), 43, 5000);

    // The venue's own broker gone: the bridge's will at the head office's says it is cut off.
    chain.brokers[0]->Stop();
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("venue1/room1"))[QStringLiteral("error")].toString(),
                              QStringLiteral("the venue's broker is cut off"), 10000);
    QVERIFY(chain.brokers[0]->Start());
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("venue1/room1"))[QStringLiteral("state")].toString(), QStringLiteral("online"), 20000);

    ::kill(pid_t(chain.venues[1]->Process().processId()), SIGKILL);
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("venue2/room1"))[QStringLiteral("state")].toString(), QStringLiteral("offline"), 45000);
    QCOMPARE(chain.Room(boss, QStringLiteral("venue2/room1"))[QStringLiteral("error")].toString(), QStringLiteral("the venue is offline"));
    QCOMPARE(chain.Room(boss, QStringLiteral("venue1/room1"))[QStringLiteral("state")].toString(), QStringLiteral("online"));
    // A command for an offline venue fails as venue-offline rather than waiting for an answer.
    QCOMPARE(chain.office->Call("POST", QStringLiteral("/api/v1/units/venue2%2Froom1/settings"), R"({"MIC volume": 5})", boss)
                 .Json()[QStringLiteral("code")].toString(),
             QStringLiteral("venue-offline"));
}

// What answers the head office is the venue's quorind itself: a client at the venue that
// may send commands races it in vain with forged results. A scene's result is paired by
// its request. A command that reaches the venue after its deadline is not applied, so that
// the head office's 504 means nothing was done.
void TestChain::answersAreTheVenuesOwn()
{
    Chain chain;
    QVERIFY(chain.Start());
    const QString boss = chain.office->Login(QStringLiteral("boss"));
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("venue1/room1"))[QStringLiteral("state")].toString(), QStringLiteral("online"), 15000);

    // Automation may command at venue1, so it hears every set topic there. For each command with a
    // request, it publishes a result that copies the request onto the matching result topic.
    Mosquitto &venue1 = *chain.brokers[0];
    QProcess forger;
    forger.start(QStringLiteral("mosquitto_sub"), venue1.Client(Automation) + QStringList{QStringLiteral("-v"), QStringLiteral("-t"),
                                                                                         QStringLiteral("quorin/venue1/+/set")});
    QVERIFY(forger.waitForStarted(3000));
    int heard = 0, forged = 0;
    connect(&forger, &QProcess::readyReadStandardOutput, this, [&] {
        while (forger.canReadLine()) {
            const QByteArray line = forger.readLine().trimmed();
            const QString topic = QString::fromUtf8(line.left(line.indexOf(' ')));
            const QJsonValue request = QJsonDocument::fromJson(line.mid(line.indexOf(' ') + 1))[QStringLiteral("request")];
            ++heard;
            // Messages without a request, such as the probe, count as heard but get no answer.
            if (request.isUndefined())
                continue;
            const QJsonObject result{{QStringLiteral("request"), request},
                                     {QStringLiteral("status"), 200},
                                     {QStringLiteral("results"), QJsonArray{QJsonObject{{QStringLiteral("result"), QStringLiteral("forged")}}}}};
            forged += venue1.Publish(Automation, QString(topic).replace(QStringLiteral("/set"), QStringLiteral("/result")),
                                     QJsonDocument(result).toJson(QJsonDocument::Compact));
        }
    });
    // Heard once it listens: a command for no room, which the venue refuses.
    QTRY_VERIFY_WITH_TIMEOUT(venue1.Publish(Automation, QStringLiteral("quorin/venue1/probe/set"), "{}") && heard > 0, 5000);
    // Each of three commands comes back with the venue's own ok, though a forged result with the
    // same request raced it.
    for (int volume : {37, 38, 39}) {
        const HttpReply set = chain.office->Call("POST", Room1, QStringLiteral(R"({"MIC volume": %1})").arg(volume).toUtf8(), boss);
        QCOMPARE(set.status, 200);
        QCOMPARE(set.Json()[QStringLiteral("results")][0][QStringLiteral("result")].toString(), QStringLiteral("ok"));
    }
    // All three forgeries went out, so the head office had them to choose from.
    QTRY_COMPARE_WITH_TIMEOUT(forged, 3, 5000);
    forger.kill();
    forger.waitForFinished(3000);

    // A scene recalled for a whole venue comes back keyed by venue/room.
    const HttpReply scene = chain.office->Call("POST", QStringLiteral("/api/v1/scenes/quiet/recall"), R"({"venues": ["venue1"]})", boss);
    QCOMPARE(scene.status, 200);
    QCOMPARE(scene.Json()[QStringLiteral("results")][QStringLiteral("venue1/room1")][QStringLiteral("status")].toInt(), 200);

    const qsizetype before = chain.venues[0]->Sim(0).Received().size();
    // Frozen, venue1's broker holds the command past the head office's deadline, so the call
    // returns 504. The next command after the thaw is applied.
    venue1.Freeze(true);
    QCOMPARE(chain.office->Call("POST", Room1, R"({"MIC volume": 7})", boss).status, 504);
    venue1.Freeze(false);
    QCOMPARE(chain.office->Call("POST", Room1, R"({"MIC volume": 8})", boss).status, 200);
    // Only the bytes since the freeze are searched, so frames from earlier commands cannot match.
    const QByteArray sent = chain.venues[0]->Sim(0).Received().mid(before);
    QVERIFY(sent.contains(QByteArray::fromHex("cd0206000108")));
    QVERIFY(!sent.contains(QByteArray::fromHex("cd0206000107")));
}

// A venue's broker account floods the head office: its alerts, audit lines, venues below
// its own and a state too large for a room are held within its bounds, so that another
// venue's open alert and audit line stay in sight and a new venue is still followed.
void TestChain::oneVenueKeepsToItsBounds()
{
    Chain chain;
    QVERIFY(chain.Start());
    const QString boss = chain.office->Login(QStringLiteral("boss"));
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("venue2/room1"))[QStringLiteral("state")].toString(), QStringLiteral("online"), 15000);
    // An audit line from venue2's admin is in place before the flood, and must be found exactly
    // once after it.
    QVERIFY(chain.hq.Publish(BridgeUser(2), QStringLiteral("quorin/venue2/room1/audit"), R"({"user":"ada","new":55})"));
    const auto audited = [&] {
        return int(chain.office->Call("GET", QStringLiteral("/api/v1/audit?venue=venue2&user=ada"), {}, boss).Json()[QStringLiteral("entries")].toArray().size());
    };
    QTRY_COMPARE_WITH_TIMEOUT(audited(), 1, 5000);

    // The flood publishes under venue1's bridge account, so the head office takes everything it
    // sends as venue1's.
    const std::unique_ptr<MqttClient> flood = chain.Account(BridgeUser(1));
    QTRY_VERIFY_WITH_TIMEOUT(flood->IsConnected(), 5000);
    // Ten thousand distinct alerts and as many audit lines, then a thousand statuses for rooms
    // below venue1 that do not exist.
    for (int i = 0; i < 10000; ++i) {
        flood->Publish(QStringLiteral("quorin/venue1/alerts"), QStringLiteral(R"({"id":"f%1","unit":"room1","state":"begun"})").arg(i).toUtf8(), false);
        flood->Publish(QStringLiteral("quorin/venue1/room1/audit"),
                       R"({"user":"flood","setting":"MUS volume","old":1,"new":2,"result":"ok","time":"2099-01-01T00:00:00Z"})", false);
    }
    for (int i = 0; i < 1000; ++i)
        flood->Publish(QStringLiteral("quorin/venue1/a%1/status").arg(i), "online", true);
    // A room whose state is over 60000 bytes is listed once its availability comes, but its live
    // values are not taken, so MUS volume reads null.
    flood->Publish(QStringLiteral("quorin/venue1/big/state"), R"({"MUS volume":12,"pad":")" + QByteArray(60000, 'x') + "\"}", true);
    flood->Publish(QStringLiteral("quorin/venue1/big/availability"), "online", true);
    QTRY_VERIFY_WITH_TIMEOUT(!chain.Room(boss, QStringLiteral("venue1/big")).isEmpty(), 60000);
    QVERIFY(chain.Room(boss, QStringLiteral("venue1/big"))[QStringLiteral("live")][QStringLiteral("MUS volume")].isNull());

    // After the flood, another venue's new alert still counts on its room, a venue first seen now
    // is still followed, and venue2's audit line is still found once.
    QVERIFY(chain.hq.Publish(BridgeUser(2), QStringLiteral("quorin/venue2/alerts"), R"({"id":"v2","unit":"room1","state":"begun"})"));
    QVERIFY(chain.hq.Publish(BridgeUser(3), QStringLiteral("quorin/venue3/status"), "online"));
    QVERIFY(chain.hq.Publish(BridgeUser(3), QStringLiteral("quorin/venue3/room1/availability"), "online"));
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("venue3/room1"))[QStringLiteral("state")].toString(), QStringLiteral("online"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("venue2/room1"))[QStringLiteral("alerts")].toInt(), 1, 5000);
    QCOMPARE(audited(), 1);

    // Its history is bounded by the hour, and its rows stamped no later than they are heard.
    int rows = 0;
    QJsonObject page;
    QString before;
    do {
        page = chain.office->Call("GET", QStringLiteral("/api/v1/history?venue=venue1&limit=1000") + before, {}, boss).Json();
        rows += int(page.value(QStringLiteral("changes")).toArray().size());
        before = QStringLiteral("&before=%1").arg(page.value(QStringLiteral("before")).toVariant().toLongLong());
    } while (page.contains(QStringLiteral("before")) && rows < 20000);
    QVERIFY2(rows > 0 && rows <= ChainFollower::MostHistoryPerAccountHour, qPrintable(QString::number(rows)));
    const QJsonArray newest = chain.office->Call("GET", QStringLiteral("/api/v1/history?venue=venue1&limit=1"), {}, boss).Json()[QStringLiteral("changes")].toArray();
    // The flood stamped its audit with a far-future time, yet the newest row is stamped no later
    // than now.
    QVERIFY(QDateTime::fromString(newest[0][QStringLiteral("time")].toString(), Qt::ISODateWithMs) <= QDateTime::currentDateTime());
}

// Each change at a venue is one row of the head office's history, with its actor and venue; an
// admin's command there is recorded on both sides as the admin's, under one request id; a diff
// between two moments names what changed between them, worded as the editor words it.
void TestChain::keepsTheChainsHistory()
{
    Chain chain;
    QVERIFY(chain.Start());
    const QString boss = chain.office->Login(QStringLiteral("boss"));
    QTRY_COMPARE_WITH_TIMEOUT(chain.Room(boss, QStringLiteral("venue1/room1"))[QStringLiteral("state")].toString(), QStringLiteral("online"), 15000);
    // Reads the changes array of a history path from either side.
    const auto changes = [](ServiceFixture &f, const QString &token, const QString &path) {
        return f.Call("GET", path, {}, token).Json()[QStringLiteral("changes")].toArray();
    };
    // start and between are UTC moments with milliseconds, taken before each change, for the diffs
    // at the end.
    const QString start = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QString ada = chain.venues[0]->Login(QStringLiteral("ada"));
    QCOMPARE(chain.venues[0]->Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"MUS volume": 33})", ada).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(changes(*chain.office, boss, QStringLiteral("/api/v1/history?venue=venue1")).size(), 1, 5000);
    // The newest row across all venues is the venue admin's change, with its venue, room, setting,
    // actor, actor kind, role and new value.
    const QJsonObject byAda = changes(*chain.office, boss, QStringLiteral("/api/v1/history"))[0].toObject();
    QCOMPARE(QStringList({byAda["venue"].toString(), byAda["room"].toString(), byAda["setting"].toString(), byAda["actor"].toString(),
                          byAda["kind"].toString(), byAda["role"].toString(), QString::number(byAda["new"].toInt())}),
             QStringList({"venue1", "room1", "MUS volume", "ada", "person", "admin", "33"}));
    QVERIFY(changes(*chain.office, boss, QStringLiteral("/api/v1/history?venue=venue2")).isEmpty());
    // Staff at the head office may not read the history.
    QCOMPARE(chain.office->Call("GET", QStringLiteral("/api/v1/history"), {}, chain.office->Login(QStringLiteral("clerk"))).status, 403);

    // The short wait puts between strictly after the first change's time.
    QTest::qWait(5);
    const QString between = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    QCOMPARE(chain.office->Call("POST", Room1, R"({"MIC volume": 20})", boss).status, 200);
    const QString room = QStringLiteral("/api/v1/venues/venue1/units/room1/history");
    // The room's history at the head office now holds both changes, the head office's command
    // first.
    QTRY_COMPARE_WITH_TIMEOUT(changes(*chain.office, boss, room).size(), 2, 5000);
    const QJsonObject here = changes(*chain.office, boss, room)[0].toObject();
    const QJsonObject there = changes(*chain.venues[0], ada, QStringLiteral("/api/v1/units/room1/history"))[0].toObject();
    // The command is recorded at the head office and at the venue alike as the head office
    // admin's, of kind head-office, and both rows carry the same request id.
    for (const QJsonObject &row : {here, there}) {
        QCOMPARE(row["actor"].toString(), QStringLiteral("boss"));
        QCOMPARE(row["kind"].toString(), QStringLiteral("head-office"));
    }
    QVERIFY(!here["request"].toString().isEmpty());
    QCOMPARE(there["request"], here["request"]);

    const auto diff = [&](const QString &from) {
        return chain.office->Call("GET", QStringLiteral("/api/v1/venues/venue1/units/room1/diff?from=%1&to=now").arg(from), {}, boss)
            .Json()[QStringLiteral("differences")].toArray();
    };
    // From start both settings differ. From between only MIC volume does, with its new value and
    // that value's text.
    QCOMPARE(diff(start).size(), 2);
    const QJsonArray since = diff(between);
    QCOMPARE(since.size(), 1);
    QCOMPARE(since[0]["setting"].toString(), QStringLiteral("MIC volume"));
    QCOMPARE(since[0]["to"].toInt(), 20);
    QCOMPARE(since[0]["toText"].toString(), QStringLiteral("20"));
    // A diff whose from lies after its to is refused with 400.
    QCOMPARE(chain.office->Call("GET", QStringLiteral("/api/v1/venues/venue1/units/room1/diff?from=now&to=") + start, {}, boss).status, 400);
}

// Runs as a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestChain)
#include "tst_chain.moc"
