/*
 * Tests ConnectionManager: the search across listed ports for a processor with the right model,
 * the heartbeat that keeps a connection, and how a lost line is reported and found again. Each
 * test drives a SearchingEditor, which combines a ProgramState, a CommandLayer, the manager, a
 * MessageLog of prompts and a list of the status words reported, against simulated terminals. Some
 * tests call the manager's timer handlers directly (Timer3_Timer, CommConnect_Timer) so as not to
 * wait out their intervals. Other tests let the timers run, and swap the device behind a symlink
 * to act out a processor that vanishes and comes back.
 */
#include "BulkTransfer.h"
#include "CommandLayer.h"
#include "ConnectionManager.h"
#include "ProgramState.h"
#include "SettingCommand.h"
#include "MessageLog.h"
#include "SearchingEditor.h"
#include "SimulatorTerminal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

class TestConnectionManager : public QObject
{
    Q_OBJECT

private slots:
    void search_data();
    void search();
    void searchStartsByItself();
    void heartbeat_data();
    void heartbeat();
    void vanishedProcessorIsReportedOnceAndFoundAgain();
    void heartbeatOfALostLineSparesTheNextOne();
    void lossIsReportedOnceWhileItsMessageStaysOpen();
    void teardownDuringASearch();
};

// Each row gives the port kinds in search order, the status words expected, and the least time in
// milliseconds the search may take.
void TestConnectionManager::search_data()
{
    // Port kinds: "missing" (listed, no device), "silent", "wrong" (model 0x6F), "right".
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("minimumMs");
    // Missing and silent ports add no status word; a wrong model adds "wrong model" before the
    // search goes on.
    QTest::newRow("third port") << QStringList{"missing", "silent", "right"}
                                << QStringList{"connected"} << 700;
    QTest::newRow("after a wrong model") << QStringList{"wrong", "right"}
                                         << QStringList{"wrong model", "connected"} << 1000;
    // The bounds add up by port kind: the 700 of a silent port (first row) plus the 1000 of a
    // wrong model (second row) give this row's 1700.
    QTest::newRow("nothing answers") << QStringList{"silent", "wrong", "missing"}
                                     << QStringList{"wrong model", "not connected"} << 1700;
    QTest::newRow("no ports") << QStringList{} << QStringList{"not connected"} << 0;
}

void TestConnectionManager::search()
{
    QFETCH(QStringList, ports);
    QFETCH(QStringList, statuses);
    QFETCH(int, minimumMs);

    std::vector<std::unique_ptr<SimulatorTerminal>> sims;
    QStringList paths;
    for (const QString &kind : ports) {
        if (kind == QLatin1String("missing")) {
            // Listed, but no device exists at this path.
            paths << QStringLiteral("/nonexistent/ttyQ0");
            continue;
        }
        SimOptions options;
        if (kind == QLatin1String("silent"))
            options.silentAfter = 0;
        if (kind == QLatin1String("wrong"))
            options.modelCode = 0x6F;
        sims.push_back(StartSim(options));
        QVERIFY(sims.back());
        paths << sims.back()->Path();
    }

    SearchingEditor editor;
    editor.state.port.SetPortList(paths);
    QElapsedTimer clock;
    clock.start();
    // ConnectDevice returns only when the search is over, so the elapsed time covers the whole
    // search.
    editor.manager.ConnectDevice();
    const qint64 elapsed = clock.elapsed();

    const bool found = ports.contains(QLatin1String("right"));
    QCOMPARE(editor.statuses, statuses);
    QCOMPARE(editor.manager.IsConnected(), found);
    QCOMPARE(editor.state.port.IsOpen(), found);
    // The editor's state is sent once, and only when a processor was found.
    QCOMPARE(editor.editorStatesSent, found ? 1 : 0);
    QVERIFY(!editor.commands.IsProbing);
    QVERIFY(editor.prompt.shown.isEmpty());
    // The search may overrun its least time by under 1.5 s.
    QVERIFY2(elapsed >= minimumMs && elapsed < minimumMs + 1500, qPrintable(QString::number(elapsed)));
    // Every simulator, the wrong and silent ones included, received exactly one six-byte query and
    // nothing else.
    for (const auto &sim : sims)
        QCOMPARE(sim->Received(), QByteArray::fromHex("cde20000006e"));
}

void TestConnectionManager::searchStartsByItself()
{
    auto sim = StartSim();
    QVERIFY(sim);
    SearchingEditor editor;
    editor.state.port.SetPortList(QStringList{sim->Path()});
    // Start reports "not connected" at once and then polls every 100 ms.
    editor.manager.Start();
    QCOMPARE(editor.statuses, QStringList{"not connected"});
    QCOMPARE(editor.manager.CommConnect.interval(), 100);
    QTRY_VERIFY_WITH_TIMEOUT(editor.manager.IsConnected(), 1000);
    // Once connected, the poll slows to 2 s and the 5 s heartbeat timer Timer3 starts.
    QCOMPARE(editor.manager.CommConnect.interval(), 2000);
    QVERIFY(editor.manager.CommConnect.isActive());
    QVERIFY(editor.manager.Timer3.isActive());
    QCOMPARE(editor.manager.Timer3.interval(), 5000);
    QCOMPARE(editor.statuses.last(), QStringLiteral("connected"));
}

void TestConnectionManager::heartbeat_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("answered") << true;
    QTest::newRow("never answered") << false;
}

void TestConnectionManager::heartbeat()
{
    QFETCH(bool, answered);
    SimOptions options;
    options.heartbeat = answered;
    auto sim = StartSim(options);
    QVERIFY(sim);
    SearchingEditor editor;
    editor.state.port.SetPortList(QStringList{sim->Path()});
    editor.manager.ConnectDevice();
    QVERIFY(editor.manager.IsConnected());

    // Sends a heartbeat now instead of waiting 5 s. Timer4 is the 4 s deadline for its answer.
    editor.manager.Timer3_Timer();
    QVERIFY(editor.manager.Timer4.isActive());
    QCOMPARE(editor.manager.Timer4.interval(), 4000);
    QTRY_COMPARE(sim->Processor().SyncsReceived(), 1);
    if (answered) {
        // An answer stops the deadline.
        QTRY_VERIFY(!editor.manager.Timer4.isActive());
        // The next heartbeat is answered too: the line was kept, not lost and found again.
        editor.manager.Timer3_Timer();
        QTRY_COMPARE(sim->Processor().SyncsReceived(), 2);
        QTRY_VERIFY(!editor.manager.Timer4.isActive());
        QVERIFY(!editor.commands.TimeOuter.isActive());  // no deadline left to declare it lost
        QVERIFY(editor.manager.IsConnected());
        QVERIFY(editor.prompt.shown.isEmpty());
        // A kept line reports "connected" only once.
        QCOMPARE(editor.statuses.count(QStringLiteral("connected")), 1);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(!editor.manager.IsConnected(), 5000);
    // The loss may come no sooner than Timer4's 4 s deadline, allowing 100 ms for timer slack.
    QVERIFY2(clock.elapsed() >= 3900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(editor.statuses.last(), QStringLiteral("not connected"));
    QVERIFY(!editor.state.port.IsOpen());
    QVERIFY(!editor.manager.Timer4.isActive());
    // The loss is warned about exactly once, with the LossReported text.
    QCOMPARE(editor.prompt.Texts(QStringLiteral("warn")),
             QStringList{LossReported});
}

void TestConnectionManager::vanishedProcessorIsReportedOnceAndFoundAgain()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyQuorin"));
    auto sim = StartSim();
    QVERIFY(sim);
    // The symlink keeps the listed path fixed while the device behind it changes.
    QVERIFY(QFile::link(sim->Path(), link));

    SearchingEditor editor;
    editor.state.port.SetPortList(QStringList{link});
    editor.manager.Start();
    QTRY_VERIFY_WITH_TIMEOUT(editor.manager.IsConnected(), 1000);

    // The processor's terminal goes away; the next heartbeat goes unanswered.
    sim->Close();
    editor.manager.Timer3_Timer();
    QTRY_VERIFY_WITH_TIMEOUT(!editor.manager.IsConnected(), 5000);
    QCOMPARE(editor.statuses.last(), QStringLiteral("not connected"));
    editor.manager.CommConnect_Timer();  // one more search finds nothing, silently
    // Searches that find nothing add no prompts; the single warning is still the one from the
    // loss.
    QCOMPARE(editor.prompt.shown.size(), 1);

    auto back = StartSim();
    QVERIFY(back);
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(back->Path(), link));
    // The running search timer finds the new device behind the link by itself.
    QTRY_VERIFY_WITH_TIMEOUT(editor.manager.IsConnected(), 3000);
    QCOMPARE(editor.statuses.last(), QStringLiteral("connected"));
    // The editor's state is sent again on reconnect, two times in all.
    QCOMPARE(editor.editorStatesSent, 2);
    QCOMPARE(editor.prompt.shown.size(), 1);
    QCOMPARE(editor.prompt.Texts(QStringLiteral("warn")),
             QStringList{LossReported});
}

// A heartbeat sent just before a command found the line gone: its deadline must not end
// the connection made afterwards to a unit that answers.
void TestConnectionManager::heartbeatOfALostLineSparesTheNextOne()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyQuorin"));
    SimOptions silent;
    silent.heartbeat = false;
    auto sim = StartSim(silent);
    QVERIFY(sim);
    QVERIFY(QFile::link(sim->Path(), link));
    SearchingEditor editor;
    editor.state.port.SetPortList(QStringList{link});
    editor.manager.ConnectDevice();
    QVERIFY(editor.manager.IsConnected());

    // A heartbeat goes out to a unit that never answers heartbeats. The unit is then silenced, and
    // its terminal closes 50 ms later while SendSetting is still waiting.
    editor.manager.Timer3_Timer();
    sim->Processor().Silence();
    QTimer::singleShot(50, [&sim] { sim->Close(); });
    QVERIFY(!SendSetting(editor.commands, SetOp, ParamBlock::ChannelVolume, 0, 0, 40));
    QVERIFY(!editor.manager.IsConnected());

    auto back = StartSim();
    QVERIFY(back);
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(back->Path(), link));
    editor.manager.ConnectDevice();
    QVERIFY(editor.manager.IsConnected());
    // 4.5 s is longer than the heartbeat's 4 s deadline, so the earlier heartbeat's deadline would
    // have fired by now if it still applied.
    QTest::qWait(4500);
    QVERIFY(editor.manager.IsConnected());
    QCOMPARE(editor.prompt.shown.size(), 1);
}

void TestConnectionManager::lossIsReportedOnceWhileItsMessageStaysOpen()
{
    // The user leaves the time-out message open for ten seconds, long enough for two heartbeats.
    for (const bool bulk : {false, true}) {
        auto sim = StartSim();
        QVERIFY(sim);
        SearchingEditor editor;
        editor.prompt.warnOpenMs = 10000;
        editor.state.port.SetPortList(QStringList{sim->Path()});
        editor.manager.Start();
        QTRY_VERIFY_WITH_TIMEOUT(editor.manager.IsConnected(), 1000);

        sim->Processor().Silence();
        const int syncsBefore = sim->Processor().SyncsReceived();
        int syncsDuringMessage = -1;
        // Records the unit's heartbeat count at the moment the loss is reported.
        editor.commands.OnStatus = [&](LinkStatus status) {
            editor.statuses << StatusWord(status);
            if (status == LinkStatus::NotConnected && syncsDuringMessage < 0)
                syncsDuringMessage = sim->Processor().SyncsReceived();
        };
        if (bulk) {
            SettingsSnapshot table;
            ReadAllFromDevice(editor.commands, table);
        } else {
            QVERIFY(!SendSetting(editor.commands, SetOp, ParamBlock::ChannelVolume, 0, 0, 40));
        }
        QCOMPARE(editor.prompt.Texts(QStringLiteral("warn")),
                 QStringList{LossReported});
        QVERIFY(syncsDuringMessage >= syncsBefore);
        // No heartbeat was sent after the loss while the warning stayed open.
        QCOMPARE(sim->Processor().SyncsReceived(), syncsDuringMessage);
        QVERIFY(!editor.manager.IsConnected());

        sim->Processor().Wake();
        // Waking the unit is enough: the search finds it again within 3 s, with no second warning.
        QTRY_VERIFY_WITH_TIMEOUT(editor.manager.IsConnected(), 3000);
        QCOMPARE(editor.prompt.shown.size(), 1);
    }
}

void TestConnectionManager::teardownDuringASearch()
{
    SimOptions silent;
    silent.silentAfter = 0;
    auto sim = StartSim(silent);
    QVERIFY(sim);
    MessageLog prompt;
    ProgramState state;
    // The same silent terminal is listed twice, so the search runs long enough for the 200 ms
    // timer to fire during it.
    state.port.SetPortList(QStringList{sim->Path(), sim->Path()});
    auto *commands = new CommandLayer(state);
    commands->ReportLoss = [&prompt] { prompt.Warn(LossReported); };
    auto *manager = new ConnectionManager(state, *commands);
    // Deletes the manager and then the command layer it was built on, while ConnectDevice is still
    // searching.
    QTimer::singleShot(200, [commands, manager] {
        delete manager;
        delete commands;
    });
    manager->ConnectDevice();
    // Tearing down during a search must not report a loss.
    QVERIFY(prompt.shown.isEmpty());
}

QTEST_GUILESS_MAIN(TestConnectionManager)
#include "tst_connectionmanager.moc"
