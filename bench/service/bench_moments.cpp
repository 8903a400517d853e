// One room on a simulated line at 9600 baud: back to a moment in which three settings
// differ (three set frames and their read-back) against a whole restore of the same file.

#include "NamedSettings.h"
#include "ServiceBench.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>

namespace {

// Three settings moved away from what the unit holds.
bool ChangeThree(quint16 port, const QByteArray &token)
{
    // Takes the first, eighth and last named settings. For each, it reads the unit's current value
    // by name and asks for one more, wrapping to 0 past Highest(): a value of 7 with a highest of
    // 7 becomes 0. Success means only that "results" appears in the answer to the single POST.
    QJsonObject wanted;
    for (const NamedSetting *s : {&AllNamedSettings()[0], &AllNamedSettings()[7], &AllNamedSettings().last()}) {
        const QByteArray read = Request(port, "GET", "/api/v1/units/room1/settings?name=" + QUrl::toPercentEncoding(s->Name()), token);
        const int now = QJsonDocument::fromJson(read)[QStringLiteral("settings")][0][QStringLiteral("value")].toInt();
        wanted.insert(s->Name(), (now + 1) % (s->Highest() + 1));
    }
    return Request(port, "POST", "/api/v1/units/room1/settings", token, QJsonDocument(wanted).toJson()).contains("results");
}

// Milliseconds until the answer's last byte, whether or not the connection closes after it.
double Timed(quint16 port, const QByteArray &path, const QByteArray &token, const QByteArray &body, QByteArray *answer)
{
    // Uses a raw socket so the clock stops at the answer's last byte rather than when the
    // connection closes.
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.waitForConnected(2000);
    socket.write("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
                 + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray got;
    qsizetype headEnd = -1, length = -1;
    // length stays -1 until a Content-Length header is seen. Without that header, the loop ends as
    // soon as the head is in. Each read waits up to 60 s.
    while ((headEnd < 0 || got.size() < headEnd + 4 + length) && socket.waitForReadyRead(60000)) {
        got += socket.readAll();
        headEnd = got.indexOf("\r\n\r\n");
        // The header name is looked for in a lowercase copy; 15 is the length of
        // "content-length:".
        const qsizetype at = got.toLower().indexOf("content-length:");
        if (headEnd >= 0 && at >= 0)
            length = got.mid(at + 15, got.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    *answer = got.mid(headEnd + 4);
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QProcess sim;
    // The simulator prints the port it serves as its first line of output, which is read into the
    // room's configuration below.
    sim.start(QStringLiteral(QUORIN_SIM_PATH), {QStringLiteral("--line-time")});
    if (!sim.waitForReadyRead(5000)) {
        std::printf("quorin-sim did not start\n");
        return 1;
    }
    const quint16 port = FreePort();
    QFile file(dir.filePath(QStringLiteral("quorind.conf")));
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("[service]\nlisten=127.0.0.1:%1\naccounts=accounts.json\naudit=audit.log\nstate=.\n"
                              "[room1]\nport=%2\n")
                   .arg(port).arg(QString::fromLocal8Bit(sim.readLine()).trimmed()).toUtf8());
    file.close();
    QProcess service;
    const QByteArray token = StartWithAdmin(service, QStringLiteral(QUORIND_PATH), file.fileName(), port);
    // The whole unit is read at connection, and kept as the room's first snapshot.
    QElapsedTimer clock;
    clock.start();
    // Polls for up to 60 s, every 200 ms, until at least one snapshot is listed.
    while (clock.elapsed() < 60000
           && QJsonDocument::fromJson(Request(port, "GET", "/api/v1/units/room1/snapshots", token))[QStringLiteral("snapshots")]
                  .toArray().isEmpty())
        Wait(200);
    // The moment to return to, in UTC with milliseconds, is percent-encoded for the query. It is
    // taken after the first snapshot and before any change.
    const QByteArray moment = QUrl::toPercentEncoding(QDateTime::currentDateTime().toOffsetFromUtc(0).toString(Qt::ISODateWithMs));
    // The backup of the same state, used as the body of the whole restore.
    const QByteArray file0 = Request(port, "GET", "/api/v1/units/room1/backup", token);
    QByteArray answer;
    if (!ChangeThree(port, token))
        return 1;
    const double byDifference = Timed(port, "/api/v1/units/room1/restore?time=" + moment, token, {}, &answer);
    std::printf("restore to a moment: %s\n", answer.constData());
    // The same three settings are moved again, so both restores have the same three differences to
    // undo.
    if (!ChangeThree(port, token))
        return 1;
    const double whole = Timed(port, "/api/v1/units/room1/restore", token, file0, &answer);
    std::printf("back to a moment, 3 settings differing: %.0f ms; whole restore: %.0f ms; ratio %.1f (9600 baud)\n",
                byDifference, whole, whole / byDifference);
    service.terminate();
    service.waitForFinished(10000);
    sim.kill();
    sim.waitForFinished();
    return 0;
}
