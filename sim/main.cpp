/*
 * Parses the command line, opens a SimulatorTerminal and serves it from the Qt event loop until
 * SIGTERM or SIGINT ends that loop. Exit status 2 means the command line was refused and 1 that
 * the terminal would not open; otherwise it is what exec returns. The signal handlers only write a
 * byte into a socket pair, and a notifier on the pair's other end calls quit from inside the loop.
 */
#include "PanelInput.h"
#include "SimOptions.h"
#include "SimulatorTerminal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

// quorin-sim: a simulated processor on a pseudo-terminal. The terminal's path is the
// only line on standard output; everything else goes to standard error.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorin-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORIN_VERSION));
    SimCommandLine line;
    QString error;
    const std::optional<SimOptions> options = line.Parse(QCoreApplication::arguments(), &error);
    if (!options) {
        std::fprintf(stderr, "quorin-sim: %s\nTry quorin-sim --help.\n", qPrintable(error));
        return 2;
    }
    // Checked only after Parse has succeeded; showHelp and showVersion end the process, so no
    // terminal is opened.
    if (line.parser.isSet(QStringLiteral("help")))
        line.parser.showHelp(0);
    if (line.parser.isSet(QStringLiteral("version")))
        line.parser.showVersion();

    SimulatorTerminal terminal(*options);
    if (!terminal.Open()) {
        std::fprintf(stderr, "quorin-sim: %s\n", qPrintable(terminal.ErrorText()));
        return 1;
    }
    std::fprintf(stdout, "%s\n", qPrintable(terminal.Path()));
    // Standard output into a pipe is block-buffered, so without the flush a reader waiting for the
    // path would wait.
    std::fflush(stdout);
    std::fprintf(stderr, "quorin-sim: serving %s\n", qPrintable(terminal.Path()));
    if (options->panel)
        new PanelInput(terminal.Processor(), &app);

    // Being killed closes the terminal cleanly, so that the editor sees the line vanish.
    static int signalPipe[2];
    // signalPipe is static so that the handler, a lambda without captures, can reach it; only such
    // a lambda converts to the function pointer sa_handler takes. If socketpair fails, no handler
    // is set and both signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        struct sigaction action {};
        // Only write is used here, as it is async-signal-safe; its result is ignored because one
        // pending byte is enough to quit.
        action.sa_handler = [](int) {
            const char byte = 1;
            const ssize_t written = ::write(signalPipe[0], &byte, 1);
            Q_UNUSED(written);
        };
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        auto *quitNotifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
        QObject::connect(quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }
    return app.exec();
}
