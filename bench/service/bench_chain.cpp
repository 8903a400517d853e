// A head office following 50 venues of 16 rooms each on its broker: their state messages,
// published here as the venues' bridges would deliver them, and from one room's change on
// the broker to that room's event on the head office's event stream, median and p99, one
// change at a time and all rooms at once; then the memory with a full audit kept, and with
// one venue flooding it.

#include "MqttClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Venues times Rooms gives the 800 rooms that must all show online before timing starts. Changes
// is the number of single-room changes timed, so each of the first two percentiles is taken over
// 400 samples.
constexpr int Venues = 50, Rooms = 16, Changes = 400;

// Keeps Qt's event loop running for ms milliseconds instead of sleeping, so sockets, HTTP replies
// and the MQTT client go on working during the pause. Each pass blocks for at most 5 ms.
void Wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Polls done between event-loop passes until it returns true or ms has passed. It returns false on
// timeout, but the timing loops below record the elapsed time either way.
template <typename Done> bool WaitFor(Done done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Listening without a port lets the system choose an unused loopback port. The probe closes when
// it goes out of scope, so the port is released for the broker or the service to bind.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Topic root for a zero-based venue index, numbered from 1: index 0 gives the root ending in
// venue1.
QString Prefix(int venue)
{
    return QStringLiteral("quorin/venue%1").arg(venue + 1);
}

// A room's state message as compact JSON. Only the music volume and the drift field vary, and
// drift carries the round, so an event can be matched to the publication that caused it. For
// example, State(40, 0) is every room's initial retained state.
QByteArray State(int volume, int round)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("MUS volume"), volume}, {QStringLiteral("MIC volume"), 30},
                                     {QStringLiteral("KTV volume"), 30}, {QStringLiteral("mute"), QStringLiteral("OFF")},
                                     {QStringLiteral("key"), QStringLiteral("natural")}, {QStringLiteral("program"), QStringLiteral("KTV1")},
                                     {QStringLiteral("drift"), round}, {QStringLiteral("model"), QStringLiteral("QSV-416MZ")},
                                     {QStringLiteral("scene"), QJsonValue()}, {QStringLiteral("cap"), QJsonValue()}})
        .toJson(QJsonDocument::Compact);
}

// The events heard so far, each room's id with the round its drift counter carries.
class Events
{
public:
    // Sends one GET for the event stream on a raw socket and never parses the reply's head. The
    // response headers sit in the buffer ahead of the first event, and Take discards them.
    Events(quint16 port, const QByteArray &token)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected();
        socket.write("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n");
    }
    // Each event whole as it came: the room's id and its round.
    QList<std::pair<QString, int>> Take()
    {
        // Appends whatever has arrived. An event without its closing blank line stays in the
        // buffer for the next call.
        buffer += socket.readAll();
        QList<std::pair<QString, int>> got;
        qsizetype end;
        // An event ends at a blank line. The block before it is cut out together with the two
        // newline bytes.
        while ((end = buffer.indexOf("\n\n")) >= 0) {
            const QByteArray event = buffer.left(end);
            buffer.remove(0, end + 2);
            const qsizetype data = event.indexOf("data: ");
            // Blocks that are not unit events, or that have no data line, are dropped. This also
            // discards the reply's head, which arrives glued to the first event.
            if (data < 0 || !event.startsWith("event: unit"))
                continue;
            // The JSON starts 6 bytes past "data: " and runs to the end of the block. A missing id
            // or drift field reads as an empty string or 0.
            const QJsonObject unit = QJsonDocument::fromJson(event.mid(data + 6)).object();
            got.append({unit[QStringLiteral("id")].toString(), unit[QStringLiteral("drift")].toInt()});
        }
        return got;
    }

private:
    QTcpSocket socket;
    QByteArray buffer;
};

// Sorts a copy and takes the element at index floor(p times n), clamped to the last one. With 400
// samples, p = 0.5 gives index 200 and p = 0.99 gives index 396.
double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// Reads the VmRSS line of /proc/<pid>/status, which the Linux kernel reports in kB, and divides by
// 1024. For example, "VmRSS: 51200 kB" gives 50.0 MB. If no such line is found, the result is 0.
double RssMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const quint16 port = FreePort(), brokerPort = FreePort();
    // As the packaging's example says of the head office's broker: room for every retained
    // message of the chain at once, which a new subscriber is sent together.
    QFile brokerConfig(dir.filePath(QStringLiteral("mosquitto.conf")));
    brokerConfig.open(QIODevice::WriteOnly);
    brokerConfig.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\nmax_queued_messages 100000\n").arg(brokerPort).toUtf8());
    brokerConfig.close();
    QProcess broker;
    broker.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), brokerConfig.fileName()});
    broker.waitForStarted();
    // waitForStarted only confirms that the process launched, so this pause gives the broker time
    // to open its listener.
    Wait(300);

    MqttConfig venues;
    venues.host = QStringLiteral("127.0.0.1");
    venues.port = brokerPort;
    MqttClient publisher(venues);
    QString error;
    // Failing to start, or not connecting within 5 s, ends the bench with exit code 1 and the
    // error text.
    if (!publisher.Start({QStringLiteral("bench-venues"), true, std::nullopt}, &error)
        || !WaitFor([&] { return publisher.IsConnected(); }, 5000)) {
        std::printf("no broker: %s\n", qPrintable(error));
        return 1;
    }
    // Every venue's status and each room's availability and state are published retained before
    // the service exists. It therefore receives 50 + 800 × 2 = 1650 retained messages together
    // when it subscribes.
    for (int v = 0; v < Venues; ++v) {
        publisher.Publish(Prefix(v) + QStringLiteral("/status"), "online", true);
        for (int r = 0; r < Rooms; ++r) {
            const QString base = Prefix(v) + QStringLiteral("/room%1").arg(r + 1);
            publisher.Publish(base + QStringLiteral("/availability"), "online", true);
            publisher.Publish(base + QStringLiteral("/state"), State(40, 0), true);
        }
    }

    QFile file(dir.filePath(QStringLiteral("quorind.conf")));
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("[service]\nlisten=127.0.0.1:%1\naccounts=accounts.json\naudit=audit.log\nstate=.\n"
                              "[chain]\nurl=mqtt://127.0.0.1:%2\nclient-id=bench-office\n")
                   .arg(port).arg(brokerPort).toUtf8());
    file.close();
    QProcess add;
    // Creates the admin account before the service runs, feeding the password on stdin. Closing
    // the write channel ends that input, so the command does not wait for more.
    add.start(QStringLiteral(QUORIND_PATH), {QStringLiteral("--config"), file.fileName(), QStringLiteral("user"), QStringLiteral("add"),
                                             QStringLiteral("bench"), QStringLiteral("--role"), QStringLiteral("admin")});
    add.write("bench-password\n");
    add.closeWriteChannel();
    add.waitForFinished();
    QProcess office;
    // The service's stderr passes through to this program's stderr; its stdout is captured by
    // QProcess and never read.
    office.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    office.start(QStringLiteral(QUORIND_PATH), {QStringLiteral("--config"), file.fileName()});
    office.waitForStarted();

    QNetworkAccessManager http;
    // One blocking HTTP request of any method, waiting up to 30 s in the event loop. It returns
    // the body read so far. The Authorization header is left out when the token is empty, as it is
    // for the login.
    const auto call = [&http, port](const QByteArray &method, const QString &path, const QByteArray &body, const QByteArray &token) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = http.sendCustomRequest(request, method, body);
        WaitFor([reply] { return reply->isFinished(); }, 30000);
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        return answer;
    };
    QElapsedTimer clock;
    clock.start();
    QByteArray token;
    WaitFor([&] {
        token = QJsonDocument::fromJson(call("POST", QStringLiteral("/api/v1/login"), R"({"user":"bench","password":"bench-password"})", {}))
                    [QStringLiteral("token")].toString().toLatin1();
        // The comma expression pauses 100 ms and still yields false, so the login is retried until
        // the service answers with a token or 10 s pass.
        return !token.isEmpty() || (Wait(100), false);
    }, 10000);
    const int all = Venues * Rooms;
    int online = 0;
    WaitFor([&] {
        // A room counts as online by the exact compact text "state":"online" in the raw listing.
        // Polling stops at 800.
        online = int(call("GET", QStringLiteral("/api/v1/units"), {}, token).count("\"state\":\"online\""));
        return online == all || (Wait(100), false);
    }, 30000);
    std::printf("%d venues x %d rooms: %d online at the head office %.1f s after it started\n", Venues, Rooms, online,
                clock.elapsed() / 1000.0);

    Events events(port, token);
    Wait(500);
    // After the half-second pause, this first Take discards the reply's head and any events the
    // connection produced, so the loop below sees only new ones.
    events.Take();
    std::vector<double> one;
    for (int round = 1; round <= Changes; ++round) {
        // Venue and room are drawn independently each round, so a room can repeat. The match below
        // therefore checks the round as well as the id.
        const int v = int(QRandomGenerator::global()->bounded(Venues)), r = int(QRandomGenerator::global()->bounded(Rooms));
        const QString id = QStringLiteral("venue%1/room%2").arg(v + 1).arg(r + 1);
        // Restarting just before publishing makes each sample span the broker, the service and the
        // event stream.
        clock.restart();
        publisher.Publish(Prefix(v) + QStringLiteral("/room%1/state").arg(r + 1), State(round % 80, round), true);
        // Events for other rooms or older rounds are consumed and ignored; only the matching event
        // ends the wait.
        WaitFor([&] {
            for (const auto &[heard, n] : events.Take())
                if (heard == id && n == round)
                    return true;
            return false;
        }, 5000);
        // A round that times out is still recorded, at about 5000 ms.
        one.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("one change at a time (%d): median %.2f ms, p99 %.2f ms\n", Changes, Percentile(one, 0.5), Percentile(one, 0.99));

    // Every room at once, as after a venue's broker returns: each room's latency from the burst's start.
    const int round = Changes + 1;
    std::vector<double> burst;
    clock.restart();
    // All 800 publications go out before any event is read, so each latency includes queueing
    // behind the rest.
    for (int v = 0; v < Venues; ++v)
        for (int r = 0; r < Rooms; ++r)
            publisher.Publish(Prefix(v) + QStringLiteral("/room%1/state").arg(r + 1), State(50, round), true);
    // Samples are appended in arrival order, so burst.back() is the last room heard. The wait ends
    // at 800 samples or after 30 s.
    WaitFor([&] {
        for (const auto &heard : events.Take())
            if (heard.second == round)
                burst.push_back(double(clock.nsecsElapsed()) / 1e6);
        return int(burst.size()) == all;
    }, 30000);
    std::printf("all %d rooms at once: %d events, median %.1f ms, p99 %.1f ms, last %.1f ms\n", all, int(burst.size()),
                Percentile(burst, 0.5), Percentile(burst, 0.99), burst.empty() ? 0 : burst.back());

    // 1200 audit messages from each of ten venues: each keeps its last 1000.
    const double before = RssMb(office.processId());
    // Not retained. Index i goes to venue (i mod 10) + 1, and the address and new value cycle, so
    // consecutive entries differ.
    for (int i = 0; i < 12000; ++i)
        publisher.Publish(Prefix(i % 10) + QStringLiteral("/room1/audit"),
                          QStringLiteral(R"({"user":"ada","address":"10.0.0.%1","setting":"MUS volume","old":40,"new":%2,"shown":"%2","result":"ok"})")
                              .arg(i % 250).arg(i % 80).toUtf8(), false);
    // Polls the audit listing with limit=1 and a filter, and compares one field of the first
    // entry. It returns true once that field matches, or false after 30 s.
    const auto heard = [&](const QString &query, const QString &field, const QJsonValue &value) {
        return WaitFor([&] {
            return QJsonDocument::fromJson(call("GET", QStringLiteral("/api/v1/audit?limit=1&") + query, {}, token))
                       [QStringLiteral("entries")][0][field] == value
                || (Wait(100), false);
        }, 30000);
    };
    // The last message sent, i = 11999, went to venue 10 with address 10.0.0.249. The wait ends
    // once that entry is listed.
    heard(QStringLiteral("user=ada&unit=venue%1/room1").arg((11999 % 10) + 1), QStringLiteral("address"),
          QStringLiteral("10.0.0.%1").arg(11999 % 250));
    const double audited = RssMb(office.processId());
    std::printf("RSS of the head office: %.1f MB with %d rooms, %.1f MB with 12000 audit messages of 10 venues\n", before, all, audited);

    // One venue's account floods: 256 rooms of 60 KB states, 10000 alerts and 10000 audit lines of 1 KB.
    const QByteArray big = R"({"MUS volume":40,"pad":")" + QByteArray(60000, 'x') + R"("})", line(1000, 'y');
    // Retained states for rooms 0 to 255 under a root outside the numbered venues.
    for (int r = 0; r < 256; ++r)
        publisher.Publish(QStringLiteral("quorin/flood/room%1/state").arg(r), big, true);
    // Alerts with ids a0 to a9999 interleaved with audit lines, none of them retained.
    for (int i = 0; i < 10000; ++i) {
        publisher.Publish(QStringLiteral("quorin/flood/alerts"),
                          QStringLiteral(R"({"id":"a%1","unit":"room1","state":"begun","text":"%2"})").arg(i).arg(QString::fromLatin1(line)).toUtf8(), false);
        publisher.Publish(QStringLiteral("quorin/flood/room1/audit"), R"({"user":"flood","setting":")" + line + R"("})", false);
    }
    // A marker sent to venue 1 after the flood. flooded is true once the service lists it.
    publisher.Publish(Prefix(0) + QStringLiteral("/room1/audit"), R"({"user":"after-flood"})", false);
    const bool flooded = heard(QStringLiteral("user=after-flood"), QStringLiteral("user"), QStringLiteral("after-flood"));
    std::printf("one venue flooding: RSS %.1f MB (%s)\n", RssMb(office.processId()), flooded ? "all heard" : "not all heard in 30 s");
    // terminate asks for a normal exit (SIGTERM on Unix), and each process is waited for in turn.
    office.terminate();
    office.waitForFinished();
    broker.terminate();
    broker.waitForFinished();
    return 0;
}
