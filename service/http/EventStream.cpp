/*
 * Keeps open connections as server-sent event streams, each tied to an account's units, its name,
 * its session token and whether it is a viewer. Add takes a socket away from the HTTP server,
 * checks the stream limits, then writes the stream's head and a first alive event. Send gives unit
 * events to listeners that may see that unit, and Tell gives a named event with empty data to
 * every listener. Every second an alive event carrying the service clock goes to all of them.
 * Prune ends streams whose session is no longer live, and Write drops any listener whose backlog
 * grows too large.
 */
#include "EventStream.h"

#include "Answer.h"
#include "RequestDeadline.h"

#include <QJsonDocument>

namespace {
// The page takes a few seconds without a word as a lost service, and sets the deadlines of
// its changes by the clock this carries.
constexpr int KeepAliveMs = 1000;

QByteArray AliveEvent()
{
    // The now field is the service clock in milliseconds at the time the event is built.
    return "event: alive\ndata: {\"now\":" + QByteArray::number(ServiceClockMs()) + "}\n\n";
}
}

EventStream::EventStream()
{
    keepAlive.setInterval(KeepAliveMs);
    connect(&keepAlive, &QTimer::timeout, this, [this] {
        for (Listener &listener : listeners)
            Write(listener, AliveEvent());
    });
    keepAlive.start();
}

void EventStream::DropClosed()
{
    // A listener is dropped when its socket pointer is null or when the socket has left the
    // connected state, for example after Prune or Write closed it.
    listeners.removeIf([](const Listener &l) { return !l.socket || l.socket->state() != QAbstractSocket::ConnectedState; });
}

void EventStream::Refuse(QTcpSocket *socket, ErrorCode error)
{
    const QByteArray body = ErrorBytes(error);
    // Refusals always use status 503, whatever the error code, and disconnectFromHost lets these
    // bytes go out before the connection closes.
    socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

void EventStream::Add(QTcpSocket *socket, const Account &account, const QString &token, QObject *server)
{
    // Whatever else comes on this connection is not a request any more.
    QObject::disconnect(socket, &QTcpSocket::readyRead, server, nullptr);
    // Incoming bytes are read and thrown away so they cannot pile up in the socket's buffer.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    // Closed streams are removed first so they don't count against the limits below.
    DropClosed();
    const auto count = [this](auto same) { return std::count_if(listeners.cbegin(), listeners.cend(), same); };
    const bool viewer = account.role == Role::Viewer;
    // The limits are checked from the widest to the narrowest: all streams, then viewers, then
    // this account, then this session token, and the first one that is full gives the error.
    if (listeners.size() >= MostListeners)
        return Refuse(socket, ErrorCode::TooManyStreams);
    if (viewer && count([](const Listener &l) { return l.viewer; }) >= MostForViewers)
        return Refuse(socket, ErrorCode::TooManyViewerStreams);
    if (count([&](const Listener &l) { return l.user == account.name; }) >= MostPerAccount)
        return Refuse(socket, ErrorCode::TooManyAccountStreams);
    if (count([&](const Listener &l) { return l.token == token; }) >= MostPerSession)
        return Refuse(socket, ErrorCode::TooManySessionStreams);
    QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n";
    for (const auto &[name, value] : SecurityHeaders())
        header += name + ": " + value + "\r\n";
    listeners.append({socket, account.units, account.name, token, viewer});
    // The listener is appended before the first write so that Write works on the stored entry. The
    // ": hello" line is an SSE comment, which clients ignore.
    Write(listeners.last(), header + "\r\n: hello\n\n" + AliveEvent());
}

void EventStream::Send(const QString &unit, const QJsonObject &data)
{
    const QByteArray event = "event: unit\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
    for (Listener &listener : listeners)
        if (listener.units.isEmpty() || listener.units.contains(unit))
            Write(listener, event);
}

void EventStream::Tell(const QByteArray &event)
{
    for (Listener &listener : listeners)
        Write(listener, "event: " + event + "\ndata: {}\n\n");
}

void EventStream::Prune(const std::function<bool(const QString &token)> &live)
{
    for (Listener &listener : listeners)
        if (listener.socket && !live(listener.token))
            listener.socket->disconnectFromHost();
    DropClosed();
}

void EventStream::Write(Listener &listener, const QByteArray &bytes)
{
    // A page that reads nothing any more is let go rather than buffered for.
    if (listener.socket && listener.socket->state() == QAbstractSocket::ConnectedState)
        listener.socket->bytesToWrite() > 1024 * 1024 ? listener.socket->abort() : void(listener.socket->write(bytes));
}
