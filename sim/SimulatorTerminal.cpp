/*
 * Connects a SimulatedProcessor to a serial device or to a new pseudo-terminal. Bytes read from
 * the descriptor go to the processor one at a time, and its answers are written back at once or,
 * with lineTime, queued at 9600-baud byte times and sent by a precise single-shot timer. Open must
 * come before any traffic: it drops any earlier line, makes the descriptor nonblocking, and starts
 * the read notifier and the optional key-reset timer. Close drops queued output and the master
 * descriptor, while ReleaseNumber alone lets go of the pseudo-terminal slave.
 */
#include "SimulatorTerminal.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Ten bits per byte at 9600 baud.
constexpr std::chrono::nanoseconds ByteTime(10 * 1000000000LL / 9600);

// Raw mode with 9600 baud both ways. CLOCAL ignores the modem control lines and CREAD enables the
// receiver. If the attributes cannot be read, the line is left as it was.
void MakeRaw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return;
    cfmakeraw(&settings);
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    settings.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &settings);
}

} // namespace

SimulatorTerminal::SimulatorTerminal(const SimOptions &options, QObject *parent)
    : QObject(parent), options(options), processor(std::make_unique<SimulatedProcessor>(options))
{
    sendTimer.setSingleShot(true);
    sendTimer.setTimerType(Qt::PreciseTimer);
    connect(&sendTimer, &QTimer::timeout, this, &SimulatorTerminal::SendDue);
    connect(&keyResetTimer, &QTimer::timeout, this, &SimulatorTerminal::SendKeyReset);
    if (options.logFrames) {
        processor->OnFrame = [](const CommandFrame &f) {
            std::fprintf(stderr, "frame %02X %02X %02X %02X %02X %02X\n", f[0], f[1], f[2], f[3], f[4], f[5]);
        };
    }
}

SimulatorTerminal::~SimulatorTerminal()
{
    Close();
    ReleaseNumber();
}

bool SimulatorTerminal::Open()
{
    // Clearing first lets Open be called again without leaking descriptors. Clearing again on
    // failure frees a half-made pseudo-terminal, such as a master whose slave would not open.
    Close();
    ReleaseNumber();
    const bool opened = options.device.isEmpty() ? OpenPseudoTerminal() : OpenDevice();
    if (!opened) {
        Close();
        ReleaseNumber();
        return false;
    }
    // With O_NONBLOCK, ReadLine's read returns EAGAIN on a spurious wakeup instead of blocking the
    // event loop.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &SimulatorTerminal::ReadLine);
    // Both clocks restart at now, so no due time left over from an earlier line delays the first
    // byte.
    receiveFree = transmitFree = Clock::now();
    if (options.keyResetEveryMs > 0)
        keyResetTimer.start(options.keyResetEveryMs);
    return true;
}

bool SimulatorTerminal::OpenPseudoTerminal()
{
    // The slave can be opened only after posix_openpt, grantpt and unlockpt have all succeeded.
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
    fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        errorText = QStringLiteral("cannot create a pseudo-terminal: %1").arg(qt_error_string(errno));
        return false;
    }
    const char *name = ptsname(fd);
    if (!name) {
        errorText = QStringLiteral("pseudo-terminal without a name");
        return false;
    }
    path = QString::fromLocal8Bit(name);
    // This descriptor keeps the pseudo-terminal's number taken until ReleaseNumber.
    slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slaveFd < 0) {
        errorText = QStringLiteral("cannot open %1: %2").arg(path, qt_error_string(errno));
        return false;
    }
    // No echo and no line editing until the editor sets the line up itself.
    MakeRaw(slaveFd);
    return true;
}

bool SimulatorTerminal::OpenDevice()
{
    path = options.device;
    fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        errorText = QStringLiteral("cannot open %1: %2").arg(path, qt_error_string(errno));
        return false;
    }
    MakeRaw(fd);
    return true;
}

// Reads the slave's attributes when there is one, because a peer configures the line through that
// side. Yields text like "9600 8N1": a speed outside the table shows as 0, and a closed line gives
// an empty string.
QString SimulatorTerminal::LineSettings() const
{
    termios settings{};
    if (fd < 0 || tcgetattr(slaveFd >= 0 ? slaveFd : fd, &settings) != 0)
        return {};
    const std::pair<speed_t, int> speeds[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},
                                              {B9600, 9600},   {B19200, 19200}, {B38400, 38400},
                                              {B57600, 57600}, {B115200, 115200}};
    int baud = 0;
    for (const auto &[code, rate] : speeds)
        if (cfgetospeed(&settings) == code)
            baud = rate;
    const tcflag_t size = settings.c_cflag & CSIZE;
    const int bits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    const char parity = !(settings.c_cflag & PARENB) ? 'N' : (settings.c_cflag & PARODD) ? 'O' : 'E';
    return QStringLiteral("%1 %2%3%4").arg(baud).arg(bits).arg(QLatin1Char(parity))
        .arg((settings.c_cflag & CSTOPB) ? 2 : 1);
}

void SimulatorTerminal::Close()
{
    notifier.reset();
    sendTimer.stop();
    keyResetTimer.stop();
    outgoing.clear();
    // The slave's path vanishes with the master; our hold on the slave stays until this object
    // goes or opens again, so that the system does not hand its number to another simulator
    // while whoever used this line still looks for it there.
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void SimulatorTerminal::ReleaseNumber()
{
    if (slaveFd >= 0)
        ::close(slaveFd);
    slaveFd = -1;
}

void SimulatorTerminal::ReadLine()
{
    char chunk[512];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) {
        // EAGAIN and EINTR mean nothing to read yet. End of file, or any other error, means the
        // line is gone.
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // The device went away (a cable pulled); stop watching a line that only reports hangup.
        notifier->setEnabled(false);
        return;
    }
    // received keeps every byte ever read, whole and unparsed.
    received.append(chunk, got);
    for (ssize_t i = 0; i < got; ++i) {
        const Clock::time_point now = Clock::now();
        if (options.lineTime)
            receiveFree = std::max(receiveFree, now) + ByteTime;
        const QByteArray answer = processor->Receive(static_cast<quint8>(chunk[i]));
        if (!answer.isEmpty())
            Transmit(answer, options.lineTime ? receiveFree : now);
    }
}

void SimulatorTerminal::Transmit(const QByteArray &bytes, Clock::time_point ready)
{
    if (!options.lineTime) {
        WriteNow(bytes);
        return;
    }
    for (char byte : bytes) {
        // Each byte is due one byte time after the later of the previous byte and ready, so bytes
        // never overlap on the simulated line.
        transmitFree = std::max(transmitFree, ready) + ByteTime;
        outgoing.emplace_back(transmitFree, byte);
    }
    // An active timer already has a SendDue coming, and that call drains the new bytes too.
    if (!sendTimer.isActive())
        SendDue();
}

void SimulatorTerminal::SendDue()
{
    using namespace std::chrono;
    while (!outgoing.empty()) {
        const Clock::time_point due = outgoing.front().first;
        const Clock::time_point now = Clock::now();
        // For a byte due 2.7 ms ahead, the timer is set for 2 ms, and the next call sleeps the
        // remaining 0.7 ms.
        if (due - now >= milliseconds(1)) {
            // Timers count whole milliseconds: wake a little early and sleep the rest.
            sendTimer.start(static_cast<int>(duration_cast<milliseconds>(due - now).count()));
            return;
        }
        if (due > now)
            std::this_thread::sleep_until(due);
        QByteArray bytes;
        // Every byte already due goes out in a single write.
        while (!outgoing.empty() && outgoing.front().first <= Clock::now()) {
            bytes.append(outgoing.front().second);
            outgoing.pop_front();
        }
        WriteNow(bytes);
    }
}

void SimulatorTerminal::SendRaw(const QByteArray &bytes)
{
    Transmit(bytes, Clock::now());
}

void SimulatorTerminal::SendKeyReset()
{
    // Sent through Transmit, so with lineTime the reset byte queues behind any answer bytes still
    // pending.
    Transmit(QByteArray(1, char(KeyResetByte)), Clock::now());
}

void SimulatorTerminal::WriteNow(const QByteArray &bytes)
{
    // A closed line or an empty batch writes nothing.
    if (fd < 0 || bytes.isEmpty())
        return;
    // A full line drops what does not fit, as a real line would lose it.
    const ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    Q_UNUSED(written);
}
