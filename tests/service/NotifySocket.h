#pragma once

#include <QByteArrayList>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The socket systemd gives a Type=notify service in NOTIFY_SOCKET: each datagram is a notice.
class NotifySocket
{
public:
    NotifySocket()
    {
        descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("notify")));
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        ::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    }
    ~NotifySocket() { ::close(descriptor); }
    NotifySocket(const NotifySocket &) = delete;
    NotifySocket &operator=(const NotifySocket &) = delete;

    // The environment a process tells this socket from.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NOTIFY_SOCKET"), dir.filePath(QStringLiteral("notify")));
        return environment;
    }
    // Waits for a notice holding text, keeping those before it in skipped; the notice, or empty.
    QByteArray WaitFor(const QByteArray &text, int ms = 10000)
    {
        QByteArray found;
        const auto arrived = [&] {
            char bytes[4096];
            for (ssize_t size; found.isEmpty() && (size = ::recv(descriptor, bytes, sizeof bytes, 0)) > 0;) {
                const QByteArray notice(bytes, int(size));
                if (notice.contains(text))
                    found = notice;
                else
                    skipped << notice;
            }
            return !found.isEmpty();
        };
        return QTest::qWaitFor(arrived, ms) ? found : QByteArray();
    }
    QByteArrayList skipped;

private:
    QTemporaryDir dir;
    int descriptor = -1;
};
