/*
 * Runs the service against simulated units, with a Mosquitto broker where MQTT is tested, to check
 * scene recall, roles and reloads end to end. Scenes are appended to the fixture's config before
 * Start, and later edits take effect through rewriting the file and sending SIGHUP. The
 * simulators' frame hooks and counters show what reached a unit, the audit log what the service
 * recorded, and a broker listener its MQTT answers.
 */
#include "Mosquitto.h"
#include "ServiceFixture.h"

#include <QtTest>
#include <csignal>

namespace {

// quiet is on every unit and open to staff; slow is on room1 only, not marked for staff, and
// fades.
const QByteArray Scenes = "[scene quiet]\nunits=*\nMUS volume=40\nMIC volume=45\nmute=off\nkey=#2\nstaff=true\n"
                          "[scene slow]\nunits=room1\nMUS volume=30\nfade=2\n";
// Two broker accounts: the service's own and an automation client, whose rights each test's ACL
// text sets.
const Mosquitto::User Service{QStringLiteral("quorind"), QStringLiteral("service-secret")};
const Mosquitto::User Automation{QStringLiteral("ha"), QStringLiteral("automation-secret")};

// Appends to the config the fixture reads; it takes effect at Start or at the next SIGHUP.
void Append(const ServiceFixture &f, const QByteArray &text)
{
    QFile file(f.ConfigPath());
    file.open(QIODevice::Append);
    file.write(text);
}

// Gives an empty object when no unit has the name, so lookups on it read as null.
QJsonObject UnitOf(ServiceFixture &f, const QString &token, const QString &name)
{
    for (const QJsonValue &unit : f.Call("GET", QStringLiteral("/api/v1/units"), {}, token).Json()[QStringLiteral("units")].toArray())
        if (unit[QStringLiteral("name")].toString() == name)
            return unit.toObject();
    return {};
}

// Every frame a unit takes from now on, as hex.
std::shared_ptr<QStringList> Frames(SimulatorTerminal &sim)
{
    // Shared so the list outlives this function: the hook assigned to OnFrame holds the pointer
    // and appends the first six bytes of each frame as spaced hex.
    auto frames = std::make_shared<QStringList>();
    sim.Processor().OnFrame = [frames](const CommandFrame &frame) {
        *frames << QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(frame.data()), 6).toHex(' '));
    };
    return frames;
}

} // namespace

class TestScenes : public QObject
{
    Q_OBJECT

private slots:
    void recallSendsItsFramesAndFadesByOne();
    void rolesOverHttpAndMqttAndReload();
    void scheduleFiresAfterTheSpringGap();
    void unitNamesAreCheckedAtEveryDoor();
};

// A recall sends each setting as its own change would, and nothing else; a fade steps
// the volume by one from where the unit was. Any later change marks the scene modified.
void TestScenes::recallSendsItsFramesAndFadesByOne()
{
    ServiceFixture f(2);
    Append(f, Scenes);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QVERIFY(f.Start());
    const QString token = f.Login(QStringLiteral("ada"));
    QTRY_VERIFY_WITH_TIMEOUT(f.UnitState(token, 0) == QLatin1String("online") && f.UnitState(token, 1) == QLatin1String("online"), 10000);
    // Waits for room2's live mute value before the hooks are set; only frames after this point are
    // compared.
    QTRY_VERIFY_WITH_TIMEOUT(!UnitOf(f, token, QStringLiteral("room2"))[QStringLiteral("live")][QStringLiteral("mute")].isNull(), 10000);
    const auto frames1 = Frames(f.Sim(0)), frames2 = Frames(f.Sim(1));

    const HttpReply recall = f.Call("POST", QStringLiteral("/api/v1/scenes/quiet/recall"), {}, token);
    QCOMPARE(recall.status, 200);
    // 0x28 is 40 and 0x2d is 45, the scene's MUS and MIC volumes; each volume reads the old value
    // and the maximum before setting, mute reads only the old value.
    const QStringList expected{"cd 01 06 00 00 00", "cd 01 05 00 00 00", "cd 02 06 00 00 28",  // MUS volume: old, maximum, set
                               "cd 01 06 00 01 00", "cd 01 05 00 01 00", "cd 02 06 00 01 2d",  // MIC volume
                               "cd 01 07 00 00 00", "cd 02 07 00 00 00",                       // mute: old, set
                               "cd 02 0b 00 00 07"};                                           // key #2
    QCOMPARE(*frames1, expected);
    // Both units get the same frames, as quiet is on every unit.
    QCOMPARE(*frames2, expected);
    const QJsonObject results = recall.Json()[QStringLiteral("results")].toObject();
    QCOMPARE(results[QStringLiteral("room2")][QStringLiteral("status")].toInt(), 200);
    // Four results for room2, one each for MUS volume, MIC volume, mute and key.
    QCOMPARE(results[QStringLiteral("room2")][QStringLiteral("results")].toArray().size(), 4);
    const QJsonObject unchanged{{QStringLiteral("name"), QStringLiteral("quiet")}, {QStringLiteral("modified"), false}};
    QTRY_COMPARE_WITH_TIMEOUT(UnitOf(f, token, QStringLiteral("room1"))[QStringLiteral("scene")].toObject(), unchanged, 5000);

    // A change by hand marks only room1's scene as modified; room2 still shows quiet unmodified.
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/units/room1/settings"), R"({"MIC volume": 46})", token).status, 200);
    QTRY_VERIFY_WITH_TIMEOUT(UnitOf(f, token, QStringLiteral("room1"))[QStringLiteral("scene")][QStringLiteral("modified")].toBool(), 5000);
    QCOMPARE(UnitOf(f, token, QStringLiteral("room2"))[QStringLiteral("scene")].toObject(), unchanged);
    // A unit the scene is not on is refused on its own, the others go ahead.
    const HttpReply partly = f.Call("POST", QStringLiteral("/api/v1/scenes/slow/recall"), R"({"units": ["room1", "room2"]})", token);
    // The request succeeds as a whole while one unit is refused; each unit's outcome is under
    // results.
    QCOMPARE(partly.status, 200);
    QCOMPARE(partly.Json()[QStringLiteral("results")][QStringLiteral("room2")][QStringLiteral("code")].toString(), QStringLiteral("not-in-scene"));
    QCOMPARE(partly.Json()[QStringLiteral("results")][QStringLiteral("room1")][QStringLiteral("results")][0][QStringLiteral("result")].toString(),
             QStringLiteral("fading"));

    // Cleared so only the fade's frames are read; the wait ends when the set to 0x1e, 30, arrives.
    frames1->clear();
    QTRY_VERIFY_WITH_TIMEOUT(frames1->contains(QStringLiteral("cd 02 06 00 00 1e")), 5000);
    QList<int> steps;
    for (const QString &frame : std::as_const(*frames1))
        if (frame.startsWith(QLatin1String("cd 02 06 00 00")))
            steps << frame.right(2).toInt(nullptr, 16);
    // The unit was at 40 from quiet, so the steps run 39, 38 and so on down to 30, ten frames one
    // apart.
    QCOMPARE(steps.first(), 39);
    for (int i = 1; i < steps.size(); ++i)
        QCOMPARE(steps[i], steps[i - 1] - 1);
    QCOMPARE(steps.last(), 30);
    QTRY_COMPARE_WITH_TIMEOUT(UnitOf(f, token, QStringLiteral("room1"))[QStringLiteral("scene")].toObject(),
                              (QJsonObject{{QStringLiteral("name"), QStringLiteral("slow")}, {QStringLiteral("modified"), false}}), 5000);
    QFile audit(f.Path(QStringLiteral("audit.log")));
    QVERIFY(audit.open(QIODevice::ReadOnly));
    QByteArray log;
    // readAll returns only what was added since the last read, so the log is gathered across
    // retries.
    QTRY_VERIFY_WITH_TIMEOUT((log += audit.readAll()).contains("\"fade\":2"), 5000);
    QCOMPARE(log.count("\"fade\":2"), 1);  // one line for the whole fade
    QVERIFY(log.contains(R"("fade":2,"new":30,"old":40,"result":"ok","scene":"slow","setting":"MUS volume")"));
}

// A viewer recalls nothing by HTTP or MQTT, staff only scenes marked for them on their rooms;
// a reload changes the scenes under live sessions and keeps them when the file is bad.
void TestScenes::rolesOverHttpAndMqttAndReload()
{
    // ha may read everything but write only scene recall topics; the service's account owns the
    // quorin and homeassistant trees.
    Mosquitto broker({Service, Automation},
                     QStringLiteral("user quorind\ntopic readwrite quorin/#\ntopic readwrite homeassistant/#\n\nuser ha\ntopic read #\ntopic write quorin/+/scenes/+/recall\n"));
    QVERIFY(broker.Start());
    // role=viewer sets the role for requests arriving over MQTT, so the MQTT recall below is
    // refused like the HTTP viewer's.
    ServiceFixture f(2, QStringLiteral("[mqtt]\nurl=mqtt://127.0.0.1:%1\nusername=quorind\npassword-file=%2\nprefix=quorin/v\nrole=viewer\n")
                            .arg(broker.port).arg(broker.PasswordFile(Service)));
    Append(f, Scenes);
    Listener listener(broker, Automation, QStringLiteral("#"));
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("vic"), QStringLiteral("--role"), QStringLiteral("viewer")}), 0);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("sam"), QStringLiteral("--role"), QStringLiteral("staff"),
                     QStringLiteral("--units"), QStringLiteral("room2")}), 0);
    QVERIFY(f.Start());
    const QString viewer = f.Login(QStringLiteral("vic")), staff = f.Login(QStringLiteral("sam"));
    QTRY_VERIFY_WITH_TIMEOUT(f.UnitState(viewer, 0) == QLatin1String("online") && f.UnitState(viewer, 1) == QLatin1String("online"), 10000);
    // Waits for the online status and the quiet scene's discovery config, then pauses before
    // counting frames; every refused recall below must leave that total unchanged.
    QTRY_COMPARE_WITH_TIMEOUT(listener.Last(QStringLiteral("quorin/v/status")), QByteArray("online"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!listener.Last(QStringLiteral("homeassistant/scene/quorin_v__scene_quiet/config")).isEmpty(), 5000);
    QTest::qWait(500);
    const int frames = f.Sim(0).Processor().FramesReceived() + f.Sim(1).Processor().FramesReceived();

    HttpReply r = f.Call("POST", QStringLiteral("/api/v1/scenes/quiet/recall"), {}, viewer);
    QCOMPARE(r.status, 403);
    QCOMPARE(r.Json()[QStringLiteral("error")].toString(), QStringLiteral("a viewer recalls no scene"));
    QCOMPARE(r.Json()[QStringLiteral("code")].toString(), QStringLiteral("forbidden-recall-scene"));
    // An empty payload names no units; the answer comes on the scene's result topic.
    QVERIFY(broker.Publish(Automation, QStringLiteral("quorin/v/scenes/quiet/recall"), {}));
    QTRY_VERIFY_WITH_TIMEOUT(!listener.Last(QStringLiteral("quorin/v/scenes/quiet/result")).isEmpty(), 5000);
    const QJsonDocument byMqtt = QJsonDocument::fromJson(listener.Last(QStringLiteral("quorin/v/scenes/quiet/result")));
    QCOMPARE(byMqtt[QStringLiteral("status")].toInt(), 403);
    QCOMPARE(byMqtt[QStringLiteral("code")].toString(), QStringLiteral("forbidden-recall-scene"));
    // slow lacks staff=true, so staff are refused before any unit is looked at.
    r = f.Call("POST", QStringLiteral("/api/v1/scenes/slow/recall"), {}, staff);
    QCOMPARE(r.status, 403);
    QCOMPARE(r.Json()[QStringLiteral("code")].toString(), QStringLiteral("scene-not-for-staff"));
    // quiet is open to staff, but room1 is not one of sam's units, so that unit alone gets 403.
    r = f.Call("POST", QStringLiteral("/api/v1/scenes/quiet/recall"), R"({"units": ["room1"]})", staff);
    QCOMPARE(r.Json()[QStringLiteral("results")][QStringLiteral("room1")][QStringLiteral("status")].toInt(), 403);
    QCOMPARE(f.Sim(0).Processor().FramesReceived() + f.Sim(1).Processor().FramesReceived(), frames);
    QFile audit(f.Path(QStringLiteral("audit.log")));
    // No refused recall writes an audit line containing asked; an audit file not yet written also
    // passes.
    QVERIFY(!audit.open(QIODevice::ReadOnly) || !audit.readAll().contains("asked"));
    const QJsonArray listed = f.Call("GET", QStringLiteral("/api/v1/scenes"), {}, staff).Json()[QStringLiteral("scenes")].toArray();
    QCOMPARE(listed.size(), 1);  // slow is on room1 only
    QCOMPARE(listed[0][QStringLiteral("units")].toArray(), QJsonArray{"room2"});
    QVERIFY(listed[0][QStringLiteral("may-recall")].toBool());
    // With no units named, staff's recall reaches room2, which succeeds.
    QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/scenes/quiet/recall"), {}, staff)
                 .Json()[QStringLiteral("results")][QStringLiteral("room2")][QStringLiteral("status")].toInt(), 200);

    // Kept to show that the reloads below leave room1's since unchanged.
    const QString since = UnitOf(f, viewer, QStringLiteral("room1"))[QStringLiteral("since")].toString();
    Append(f, "[scene late]\nunits=room2\nKTV volume=10\nstaff=true\n[schedule]\n18:00=late\n");
    ::kill(pid_t(f.Process().processId()), SIGHUP);
    QTRY_COMPARE_WITH_TIMEOUT(f.Call("GET", QStringLiteral("/api/v1/scenes"), {}, staff).Json()[QStringLiteral("scenes")].toArray().size(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!listener.Last(QStringLiteral("homeassistant/scene/quorin_v__scene_late/config")).isEmpty(), 5000);
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/schedule"), {}, staff).Json()[QStringLiteral("events")].toArray().size(), 10);
    // [scene broken] holds a key a scene does not take, so this reload is refused and the two
    // scenes stay.
    Append(f, "[scene broken]\nvolume=3\n");
    ::kill(pid_t(f.Process().processId()), SIGHUP);
    QTest::qWait(1000);
    QCOMPARE(f.Call("GET", QStringLiteral("/api/v1/scenes"), {}, staff).Json()[QStringLiteral("scenes")].toArray().size(), 2);
    QCOMPARE(f.Process().state(), QProcess::Running);
    QCOMPARE(UnitOf(f, viewer, QStringLiteral("room1"))[QStringLiteral("since")].toString(), since);

    // An emptied file and one without a unit are refused; one without a scene names what goes.
    QFile file(f.ConfigPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString whole = QString::fromUtf8(file.readAll());
    file.close();
    // Cuts the broken scene off, leaving the last accepted config to vary.
    whole.truncate(whole.indexOf(QStringLiteral("[scene broken]")));
    // Rewrites the whole file, then signals a reload.
    const auto reload = [&f](const QString &text) {
        QFile config(f.ConfigPath());
        config.open(QIODevice::WriteOnly | QIODevice::Truncate);
        config.write(text.toUtf8());
        config.close();
        ::kill(pid_t(f.Process().processId()), SIGHUP);
    };
    const auto scenes = [&f, staff] { return f.Call("GET", QStringLiteral("/api/v1/scenes"), {}, staff).Json()[QStringLiteral("scenes")].toArray().size(); };
    reload({});
    QTest::qWait(500);
    QCOMPARE(scenes(), 2);
    QString noUnit = whole;
    // Removes the [room1] section up to the next '['; this config is refused too.
    reload(noUnit.remove(QRegularExpression(QStringLiteral("\\[room1\\][^\\[]*"))));
    QTest::qWait(500);
    QCOMPARE(scenes(), 2);
    QString noLate = whole;
    // Removes [scene late] and everything after it, the [schedule] naming it included; this one is
    // accepted and leaves one scene.
    reload(noLate.remove(QRegularExpression(QStringLiteral("\\[scene late\\].*"), QRegularExpression::DotMatchesEverythingOption)));
    QTRY_COMPARE_WITH_TIMEOUT(scenes(), 1, 5000);
    audit.close();
    QVERIFY(audit.open(QIODevice::ReadOnly));
    // The audit lists what the accepted reload dropped: the scene and its schedule entry.
    QVERIFY(audit.readAll().contains(R"("removed":["scene late","schedule 18:00=late"])"));
    QCOMPARE(f.Process().state(), QProcess::Running);
}

// 02:30 does not exist in Berlin on 2027-03-28: the schedule recalls its scene once, at 03:00
// CEST, two seconds after 01:59:58, and audits it as the schedule's.
void TestScenes::scheduleFiresAfterTheSpringGap()
{
    ServiceFixture f(1);
    Append(f, Scenes + "[schedule]\n02:30=quiet\n");
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    // Starts the service under libfaketime at 01:50 on the night the clocks go forward.
    QVERIFY2(f.UnderClock(QStringLiteral("2027-03-28 01:50:00")), "libfaketime is not installed");
    QVERIFY(f.Start());
    const QString token = f.Login(QStringLiteral("ada"));
    const QJsonArray events = f.Call("GET", QStringLiteral("/api/v1/schedule"), {}, token).Json()[QStringLiteral("events")].toArray();
    QVERIFY(!events.isEmpty());
    QCOMPARE(events[0][QStringLiteral("time")].toString(), QStringLiteral("2027-03-28T03:00:00+02:00"));
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(token, 0), QStringLiteral("online"), 5000);
    // Jumps to two seconds before 02:00, when the clock skips to 03:00 CEST.
    f.SetClock(QStringLiteral("2027-03-28 01:59:58"));
    QTRY_COMPARE_WITH_TIMEOUT(UnitOf(f, token, QStringLiteral("room1"))[QStringLiteral("scene")][QStringLiteral("name")].toString(),
                              QStringLiteral("quiet"), 15000);
    QFile audit(f.Path(QStringLiteral("audit.log")));
    QVERIFY(audit.open(QIODevice::ReadOnly));
    int recalled = 0;
    // Counts the schedule's successful MUS volume lines; exactly one, stamped 03:00, shows the
    // recall fired once.
    for (const QByteArray &line : audit.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry[QStringLiteral("user")] == QLatin1String("schedule") && entry[QStringLiteral("setting")] == QLatin1String("MUS volume")
            && entry[QStringLiteral("result")] == QLatin1String("ok")) {
            ++recalled;
            QVERIFY2(line.contains("2027-03-28T03:00"), line.constData());
        }
    }
    QCOMPARE(recalled, 1);
}

// An empty, unknown or oversized unit name is refused on every way in before anything reaches
// a unit, also when it waits retained on the broker for every start.
void TestScenes::unitNamesAreCheckedAtEveryDoor()
{
    // Here ha may write anywhere under quorin, unit set topics included.
    Mosquitto broker({Service, Automation},
                     QStringLiteral("user quorind\ntopic readwrite quorin/#\ntopic readwrite homeassistant/#\n\nuser ha\ntopic readwrite quorin/#\n"));
    QVERIFY(broker.Start());
    ServiceFixture f(1, QStringLiteral("[mqtt]\nurl=mqtt://127.0.0.1:%1\nusername=quorind\npassword-file=%2\nprefix=quorin/v\nrole=staff\n")
                            .arg(broker.port).arg(broker.PasswordFile(Service)));
    Append(f, Scenes);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("sam"), QStringLiteral("--role"), QStringLiteral("staff")}), 0);
    const QByteArray empty = R"({"units": [""]})";
    // Both messages are retained before the service starts, so it gets them when it subscribes;
    // the two slashes leave the unit name empty.
    QVERIFY(broker.Publish(Automation, QStringLiteral("quorin/v//set"), R"({"MUS volume": 12})", true));
    QVERIFY(broker.Publish(Automation, QStringLiteral("quorin/v/scenes/quiet/recall"), empty, true));
    Listener listener(broker, Automation, QStringLiteral("quorin/v/#"));
    QVERIFY(f.Start());
    const QString staff = f.Login(QStringLiteral("sam"));
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(staff, 0), QStringLiteral("online"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!listener.Last(QStringLiteral("quorin/v//result")).isEmpty(), 5000);
    QCOMPARE(QJsonDocument::fromJson(listener.Last(QStringLiteral("quorin/v//result")))[QStringLiteral("code")].toString(),
             QStringLiteral("unit-name-expected"));
    QTRY_VERIFY_WITH_TIMEOUT(!listener.Last(QStringLiteral("quorin/v/scenes/quiet/result")).isEmpty(), 5000);
    const int frames = f.Sim(0).Processor().FramesReceived();

    // A 5000-character name, to test size limits on each way in.
    const QString huge(5000, QLatin1Char('x'));
    for (const QString &name : {QString(), QStringLiteral("nowhere"), huge}) {
        const QByteArray units = QJsonDocument(QJsonObject{{QStringLiteral("units"), QJsonArray{name}}}).toJson();
        // Results are keyed by the name as given, so the empty name's outcome sits under an empty
        // key.
        const QJsonObject outcome = f.Call("POST", QStringLiteral("/api/v1/scenes/quiet/recall"), units, staff)
                                        .Json()[QStringLiteral("results")][name].toObject();
        // An empty name is a bad request; an unknown or oversized one is not found.
        QCOMPARE(outcome[QStringLiteral("status")].toInt(), name.isEmpty() ? 400 : 404);
        // The error text stays short, so the 5000-character name is not echoed in full.
        QVERIFY(outcome[QStringLiteral("error")].toString().size() < 200);
        const int status = f.Call("POST", QStringLiteral("/api/v1/units/%1/settings").arg(name), R"({"MUS volume": 12})", staff).status;
        // For the huge name, the HTTP layer may refuse the URL as too long (414 or 431) instead of
        // answering 404.
        QVERIFY2(status == 404 || status == 414 || status == 431, qPrintable(QString::number(status)));
        QVERIFY(broker.Publish(Automation, QStringLiteral("quorin/v/%1/set").arg(name), R"({"MUS volume": 12})"));
        QVERIFY(broker.Publish(Automation, QStringLiteral("quorin/v/scenes/quiet/recall"), units));
    }
    // The last loop's answer for nowhere shows the MQTT messages were handled.
    QTRY_VERIFY_WITH_TIMEOUT(!listener.Last(QStringLiteral("quorin/v/nowhere/result")).isEmpty(), 5000);
    QCOMPARE(f.Process().state(), QProcess::Running);
    QCOMPARE(f.Sim(0).Processor().FramesReceived(), frames);
    f.Stop();
    QVERIFY(f.Start());  // the retained messages are heard again
    QTRY_COMPARE_WITH_TIMEOUT(f.UnitState(f.Login(QStringLiteral("sam")), 0), QStringLiteral("online"), 10000);
    // Gives the redelivered retained messages time to be handled before the process is checked.
    QTest::qWait(500);
    QCOMPARE(f.Process().state(), QProcess::Running);
    QFile audit(f.Path(QStringLiteral("audit.log")));
    QVERIFY(!audit.open(QIODevice::ReadOnly) || !audit.readAll().contains("asked"));
}

QTEST_MAIN(TestScenes)
#include "tst_scenes.moc"
