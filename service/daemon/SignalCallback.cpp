/*
 * Turns POSIX signals into calls in a Qt event loop through a socket pair. The handler only writes
 * one byte to the write end recorded for its signal number, and a QSocketNotifier on the read end
 * runs the callback in the owner's thread. OnSignals installs the handler before unblocking the
 * signals, so one held earlier by HoldSignals reaches Signalled.
 */
#include "SignalCallback.h"

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The pipe each signal is written to, by its number.
std::array<int, NSIG> writeEnds = [] {
    std::array<int, NSIG> ends{};
    // -1 marks a signal that no OnSignals call has taken.
    ends.fill(-1);
    return ends;
}();

void Signalled(int number)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(writeEnds[std::size_t(number)], &byte, 1);
}

} // namespace

void OnSignals(std::initializer_list<int> numbers, QObject *owner, std::function<void()> then)
{
    int ends[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    auto *notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [readEnd = ends[0], then = std::move(then)] {
        char bytes[64];
        // One read takes up to 64 bytes, so several signals that come before the loop wakes may
        // end in a single call of then.
        [[maybe_unused]] const ssize_t read = ::read(readEnd, bytes, sizeof bytes);
        then();
    });
    struct sigaction action{};
    action.sa_handler = Signalled;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigset_t held;
    sigemptyset(&held);
    for (const int number : numbers) {
        // A later OnSignals call for the same number replaces this write end.
        writeEnds[std::size_t(number)] = ends[1];
        sigaction(number, &action, nullptr);
        sigaddset(&held, number);
    }
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

void HoldSignals(std::initializer_list<int> numbers)
{
    sigset_t held;
    sigemptyset(&held);
    for (const int number : numbers)
        sigaddset(&held, number);
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
}
