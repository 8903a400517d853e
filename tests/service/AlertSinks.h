#pragma once

#include "Ser2Net.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

// Where quorind's alerts land in the tests: a web address and a mail server on loopback.

// A web address that takes alerts: answers 500 to the first failFirst posts, 200 after.
class HookServer
{
public:
    explicit HookServer(int failFirst) : failFirst(failFirst)
    {
        // Listens on a free loopback port; every accepted socket gets its own buffer, filled on
        // each readyRead.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
        });
    }
    // The posts taken of kind, in order.
    QList<QJsonObject> Of(const QString &kind) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &post : taken)
            if (post[QStringLiteral("kind")].toString() == kind)
                found.append(post);
        return found;
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/hook?token=s3cret").arg(server.serverPort()); }

    int posts = 0;
    QList<QJsonObject> taken;  // the posts answered 200
    bool floodFirst = false;   // the first post is answered with endless zeros
    qint64 flooded = 0;        // bytes of them sent
    int floodings = 0;

private:
    // Buffers a socket's input until the header end and Content-Length body bytes have arrived;
    // without that header the body is empty. Each reply closes the connection, so one request per
    // connection is handled.
    void Read(QTcpSocket *socket)
    {
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        const QByteArray post = buffer.mid(end + 4, length);
        buffers.remove(socket);
        // With floodFirst, the first complete post is answered with the flood and not counted in
        // posts.
        if (floodFirst && ++floodings == 1)
            return Flood(socket);
        // posts counts every answered post; the first failFirst get 500, e.g. with failFirst 2 the
        // third post is the first taken.
        const bool ok = ++posts > failFirst;
        if (ok)
            taken.append(QJsonDocument::fromJson(post).object());
        socket->write(ok ? "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                         : "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    // An answer of endless zeros, as fast as the client reads them.
    void Flood(QTcpSocket *socket)
    {
        // The length promises a body of 10^11 bytes, far more than is ever sent.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n\r\n");
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket](qint64 written) {
            flooded += written;
            // Keeps under 1 MiB queued and stops after 4 GiB in all, so the flood is paced by the
            // client's reading.
            if (socket->bytesToWrite() < (1 << 20) && flooded < (qint64(4) << 30))
                socket->write(QByteArray(1 << 20, '\0'));
        });
    }

    const int failFirst;
    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> buffers;
};

// A mail server that keeps every mail it takes in a maildir.
class SmtpSink
{
public:
    SmtpSink()
    {
        // The maildir's three folders must exist before the handler can store a mail.
        for (const char *folder : {"new", "cur", "tmp"})
            QDir(dir.path()).mkdir(QLatin1String(folder));
        sink.setProcessChannelMode(QProcess::ForwardedChannels);
        sink.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-m"), QStringLiteral("aiosmtpd"), QStringLiteral("-n"), QStringLiteral("-l"),
                    QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-c"), QStringLiteral("aiosmtpd.handlers.Mailbox"),
                    dir.path()});
    }
    ~SmtpSink()
    {
        sink.kill();
        sink.waitForFinished(3000);
    }
    // start returns before aiosmtpd is listening, so tests poll this before sending.
    bool Listening() const { return Ser2Net::Listening(port); }
    QStringList Mails() const
    {
        QStringList mails;
        const QDir inbox(dir.filePath(QStringLiteral("new")));
        // Sorted by modification time with the oldest first, so mails come in the order they were
        // stored.
        for (const QFileInfo &file : inbox.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed)) {
            QFile mail(file.filePath());
            mail.open(QIODevice::ReadOnly);
            mails << QString::fromUtf8(mail.readAll());
        }
        return mails;
    }

    // Declared before dir and sink, so the port is chosen before the constructor body starts
    // aiosmtpd on it.
    const quint16 port = Ser2Net::FreePort();

private:
    QTemporaryDir dir;
    QProcess sink;
};
