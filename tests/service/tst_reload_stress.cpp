/*
 * Runs the service through ten lives, each one under load. Each life rewrites the config, starts
 * the service, waits for "READY=1", recalls the fading scene and queues ten volume changes for
 * room2. It then rewrites the file and sends SIGHUP once per Fading variant, and terminates. Each
 * rewrite keeps the fixture's original text as the base and appends Quiet and one variant. A life
 * passes only on a normal exit with code 0.
 */
#include "NotifySocket.h"
#include "ServiceFixture.h"

#include <QtTest>
#include <csignal>

namespace {

const QByteArray Quiet = "[scene quiet]\nunits=*\nMUS volume=40\nMIC volume=45\n";
// The scene that fades while the file changes under it: kept, dropped, refused, changed.
const QByteArrayList Fading{"[scene slow]\nunits=room1\nMUS volume=30\nfade=2\n", "",
                            "[scene slow]\nunits=room1\nMUS volume=lots\nfade=2\n",
                            "[scene slow]\nunits=*\nMUS volume=20\nfade=3\n[schedule]\n23:59=slow\n"};
constexpr int Lives = 10;

void WriteScenes(const ServiceFixture &f, const QByteArray &base, const QByteArray &scenes)
{
    // QSaveFile replaces the file on commit, so a reload reads either the old text or the new
    // text, never a half-written file.
    QSaveFile file(f.ConfigPath());
    file.open(QIODevice::WriteOnly);
    file.write(base + Quiet + scenes);
    file.commit();
}

} // namespace

class TestReloadStress : public QObject
{
    Q_OBJECT

private slots:
    void reloadsAndStopsNeverFault();
};

// Good and bad files reloaded while changes wait for a unit and a scene fades, then a stop, the last
// reload still under way: each life ends cleanly, which under the sanitizers means no fault.
void TestReloadStress::reloadsAndStopsNeverFault()
{
    ServiceFixture f(2);
    QFile original(f.ConfigPath());
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray base = original.readAll();
    WriteScenes(f, base, Fading[0]);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    NotifySocket manager;
    // This is set once, before the first Start, so every life inherits the same environment.
    f.Process().setProcessEnvironment(manager.Environment());
    for (int life = 0; life < Lives; ++life) {
        WriteScenes(f, base, Fading[0]);
        QVERIFY(f.Start());
        QVERIFY(!manager.WaitFor("READY=1").isEmpty());
        const QString admin = f.Login(QStringLiteral("ada"));
        QTRY_VERIFY_WITH_TIMEOUT(f.UnitState(admin, 0) == QLatin1String("online") && f.UnitState(admin, 1) == QLatin1String("online"), 10000);
        QCOMPARE(f.Call("POST", QStringLiteral("/api/v1/scenes/slow/recall"), {}, admin).status, 200);
        for (int volume = 20; volume < 30; ++volume)
            f.CallLater("POST", QStringLiteral("/api/v1/units/room2/settings"), QByteArray(R"({"MIC volume": )") + QByteArray::number(volume) + '}', admin);
        const pid_t pid = pid_t(f.Process().processId());
        for (int i = 1; i <= Fading.size(); ++i) {
            // i runs from 1 to 4, which writes variants 1, 2, 3 and then 0 again.
            WriteScenes(f, base, Fading[i % Fading.size()]);
            ::kill(pid, SIGHUP);
            // No reply is awaited after the last signal, so terminate arrives while that reload
            // may still be running.
            if (i < Fading.size())
                QVERIFY(!manager.WaitFor("READY=1\nSTATUS=re").isEmpty());
        }
        f.Process().terminate();
        QTRY_VERIFY_WITH_TIMEOUT(f.Process().state() == QProcess::NotRunning, 15000);
        QCOMPARE(f.Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(f.Process().exitCode(), 0);
    }
}

QTEST_GUILESS_MAIN(TestReloadStress)
#include "tst_reload_stress.moc"
