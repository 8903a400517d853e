/*
 * Tests the local serial port layer: ordering of found device names, port-list parsing and port
 * numbers, the per-poll byte limit, the purge at configuration, refusal of a port another process
 * holds, takeover of a stale lock file, and processor time after a device disappears. Devices are
 * pseudo-terminals from SimulatorTerminal; PORT_HOLDER names a helper program that holds a port in
 * the way its first argument names and prints "held" once it does.
 */
#include "CommandLayer.h"
#include "ProgramState.h"
#include "PortClaim.h"
#include "PortEntry.h"
#include "RS232Port.h"
#include "SimulatorTerminal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

class TestRS232Port : public QObject
{
    Q_OBJECT

private slots:
    void orderSerialDevices_data();
    void orderSerialDevices();
    void portNumbersAndLists();
    void pollsDeliverAtMostHundred();
    void configurePurgesEarlierBytes();
    void portHeldByAnotherProgramIsRefused_data();
    void portHeldByAnotherProgramIsRefused();
    void staleLockFileIsTakenOver();
    void unpluggedDeviceCostsNoProcessorTime();
};

namespace {

// Processor time of the whole process in seconds; measured against wall time, it shows a spinning
// loop.
double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A process id that no process has now.
qint64 UnusedProcessId()
{
    // kill with signal 0 sends nothing and fails with ESRCH only when no process has that id; 0 is
    // returned if every id down to 1001 is in use.
    for (qint64 pid = 4000000; pid > 1000; --pid)
        if (kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            return pid;
    return 0;
}

} // namespace

void TestRS232Port::orderSerialDevices_data()
{
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QStringList>("ordered");
    // ACM and USB adapters come before other devices, and within a kind numbers compare as
    // numbers, so ttyUSB2 precedes ttyUSB10; ttyAMA0 precedes ttyS0.
    QTest::newRow("usb adapters first, numeric order")
        << QStringList{"/dev/ttyS10", "/dev/ttyS2", "/dev/ttyUSB10", "/dev/ttyACM0", "/dev/ttyUSB2"}
        << QStringList{"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyS2", "/dev/ttyS10"};
    QTest::newRow("no usb") << QStringList{"/dev/ttyS1", "/dev/ttyAMA0", "/dev/ttyS0"}
                            << QStringList{"/dev/ttyAMA0", "/dev/ttyS0", "/dev/ttyS1"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void TestRS232Port::orderSerialDevices()
{
    QFETCH(QStringList, found);
    QFETCH(QStringList, ordered);
    QCOMPARE(OrderSerialDevices(found), ordered);
}

void TestRS232Port::portNumbersAndLists()
{
    // Empty entries from "::" and a trailing ":" are dropped, while a space stays inside a path.
    const QStringList ports = *ParsePortList(QStringLiteral("/dev/pts/7::/tmp/a b:/dev/ttyUSB0:"));
    QCOMPARE(ports, (QStringList{"/dev/pts/7", "/tmp/a b", "/dev/ttyUSB0"}));
    // Port numbers count from 1 in list order; anything not a number from 1 to the list size gives
    // an empty device.
    QCOMPARE(DeviceForPortNumber(QStringLiteral("1"), ports), QStringLiteral("/dev/pts/7"));
    QCOMPARE(DeviceForPortNumber(QStringLiteral("3"), ports), QStringLiteral("/dev/ttyUSB0"));
    for (const char *missing : {"0", "4", "12", "-1", "x", ""})
        QVERIFY2(DeviceForPortNumber(QString::fromLatin1(missing), ports).isEmpty(), missing);
    QVERIFY(ParsePortList(QString())->isEmpty());

    RS232Port port;
    port.SetPortList(ports);
    QVERIFY(!port.OpenPort(QStringLiteral("3")));  // listed, but no such device
    QVERIFY(!port.OpenPort(QStringLiteral("4")));  // not listed
    // Closing, polling and reading a port that never opened must all yield nothing.
    port.ClosePort();
    port.PollInput();
    QCOMPARE(port.BytesWaiting(), 0);
    quint8 buffer[8];
    QCOMPARE(port.ReadPort(buffer, 8), 0);
}

void TestRS232Port::pollsDeliverAtMostHundred()
{
    SimulatorTerminal sim;
    QVERIFY(sim.Open());
    RS232Port port;
    port.SetPortList(QStringList{sim.Path()});
    QVERIFY(port.OpenPort(QStringLiteral("1")));
    QVERIFY(port.ConfigurePort(9600, 8));

    QByteArray sent;
    // 250 bytes with the values 0 to 249, so order and completeness can be checked.
    for (int i = 0; i < 250; ++i)
        sent.append(char(i));
    sim.SendRaw(sent);
    // The pause lets all bytes reach the terminal before the first poll.
    QTest::qWait(200);

    QByteArray got;
    QList<int> polls;
    quint8 buffer[501];
    for (int i = 0; i < 4; ++i) {
        port.PollInput();
        const qint32 n = port.ReadPort(buffer, port.BytesWaiting());
        polls << n;
        got.append(reinterpret_cast<const char *>(buffer), n);
    }
    // Each poll moves at most 100 bytes, so 250 arrive as 100, 100, 50, then 0.
    QCOMPARE(polls, (QList<int>{100, 100, 50, 0}));
    QCOMPARE(got, sent);
}

void TestRS232Port::configurePurgesEarlierBytes()
{
    SimulatorTerminal sim;
    QVERIFY(sim.Open());
    RS232Port port;
    port.SetPortList(QStringList{sim.Path()});
    QVERIFY(port.OpenPort(QStringLiteral("1")));
    // These bytes arrive before ConfigurePort and must be gone after it.
    sim.SendRaw(QByteArray(5, 'x'));
    QTest::qWait(50);
    QVERIFY(port.ConfigurePort(9600, 8));
    QTest::qWait(50);
    port.PollInput();
    QCOMPARE(port.BytesWaiting(), 0);
}

void TestRS232Port::portHeldByAnotherProgramIsRefused_data()
{
    QTest::addColumn<QString>("holder");
    // Four ways of holding a port: flock, exclusive terminal mode, a lock file, and another copy
    // of this program.
    for (const char *holder : {"flock", "exclusive", "lockfile", "editor"})
        QTest::newRow(holder) << QString::fromLatin1(holder);
}

void TestRS232Port::portHeldByAnotherProgramIsRefused()
{
    QFETCH(QString, holder);
    if (holder == QLatin1String("lockfile") && !QFileInfo(QStringLiteral("/var/lock")).isWritable())
        QSKIP("/var/lock is not writable here");
    SimulatorTerminal sim;
    QVERIFY(sim.Open());
    QProcess other;
    other.start(QStringLiteral(PORT_HOLDER), {holder, sim.Path()});
    // Waiting for "held" makes sure the port is held before this program tries it.
    QVERIFY(other.waitForReadyRead(5000));
    QCOMPARE(other.readAll(), QByteArray("held\n"));

    RS232Port port;
    port.SetPortList(QStringList{sim.Path()});
    QVERIFY(!port.OpenPort(QStringLiteral("1")));
    QVERIFY(!port.IsOpen());
    if (holder == QLatin1String("lockfile")) {
        // Only the lock file names its holder, so only then can the holder's process id and
        // program name be checked.
        QCOMPARE(port.LastHolder(), other.processId());
        QCOMPARE(PortClaim::ProgramName(port.LastHolder()), QStringLiteral("port_holder"));
    }

    // Closing the helper's input ends it and frees the port, after which opening must succeed.
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(5000));
    QVERIFY(port.OpenPort(QStringLiteral("1")));
    QVERIFY(port.ConfigurePort(9600, 8));

    // Now this program holds it, and the other is refused.
    QProcess second;
    // The helper acting as this program must now fail with exit code 1.
    second.start(QStringLiteral(PORT_HOLDER), {QStringLiteral("editor"), sim.Path()});
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.exitCode(), 1);
}

void TestRS232Port::staleLockFileIsTakenOver()
{
    if (!QFileInfo(QStringLiteral("/var/lock")).isWritable())
        QSKIP("/var/lock is not writable here");
    SimulatorTerminal sim;
    QVERIFY(sim.Open());
    // The lock file's name is the path after "/dev/" with slashes turned into underscores, e.g.
    // "/dev/pts/7" gives "LCK..pts_7".
    QString below = sim.Path().mid(5);
    below.replace(QLatin1Char('/'), QLatin1Char('_'));
    QFile lock(QStringLiteral("/var/lock/LCK..") + below);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // The id of no living process, padded to ten characters and ended by a newline.
    lock.write(QByteArray::number(UnusedProcessId()).rightJustified(10, ' ') + '\n');
    lock.close();
    // Its dead owner left the terminal in exclusive mode, kept by the simulator's hold on it.
    const int owner = ::open(QFile::encodeName(sim.Path()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(owner >= 0 && ::ioctl(owner, TIOCEXCL) == 0);
    ::close(owner);
    RS232Port port;
    port.SetPortList(QStringList{sim.Path()});
    // Opening must succeed despite the lock file and exclusive mode, and closing must remove the
    // lock file.
    QVERIFY(port.OpenPort(QStringLiteral("1")));
    port.ClosePort();
    QVERIFY(!QFile::exists(lock.fileName()));
}

void TestRS232Port::unpluggedDeviceCostsNoProcessorTime()
{
    QTemporaryDir dir;
    // A link named like a USB adapter stands for the device and can be removed the way an
    // unplugged adapter vanishes.
    const QString link = dir.filePath(QStringLiteral("ttyUSB9"));
    ProgramState state;
    state.port.SetPortList(QStringList{link});
    CommandLayer dispatcher(state);
    for (int unplug = 0; unplug < 10; ++unplug) {
        SimulatorTerminal sim;
        QVERIFY(sim.Open());
        QVERIFY(QFile::link(sim.Path(), link));
        QVERIFY(state.port.OpenPort(QStringLiteral("1")));
        QVERIFY(state.port.ConfigurePort(9600, 8));
        // Closing the simulator and removing the link unplug the device while the port is open.
        sim.Close();
        QVERIFY(QFile::remove(link));

        const double before = ProcessSeconds();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(500);  // a spinning loop shows within a few of its turns
        // share is processor seconds per wall second, e.g. 0.05 s over 0.5 s is 0.1 of a core.
        const double share = (ProcessSeconds() - before) / (double(wall.elapsed()) / 1000.0);
        // A spinning read loop costs a whole core; the margin is for ASan on a loaded machine.
        QVERIFY2(share < 0.2, qPrintable(QStringLiteral("unplug %1: %2 of a core").arg(unplug).arg(share)));
        // The port must have noticed the loss and closed itself.
        QVERIFY(!state.port.IsOpen());
    }
}

QTEST_GUILESS_MAIN(TestRS232Port)
#include "tst_rs232port.moc"
