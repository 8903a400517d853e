/*
 * Writes one HTTP answer for a request that may be answered later. PendingAnswer holds the
 * responder and a guarded pointer to the socket. Json, and Error through it, both end in Bytes,
 * which writes the status line, type and length, then the shared headers, then the caller's own,
 * then the body. The Answer shared_ptr lets callbacks keep the pending answer alive.
 */
#include "Answer.h"

#include <QJsonDocument>

// Sent with every answer: no script or style but the page's own, no framing, no sniffing.
QList<QPair<QByteArray, QByteArray>> SecurityHeaders()
{
    return {{"Cache-Control", "no-store"},
            {"X-Content-Type-Options", "nosniff"},
            {"X-Frame-Options", "DENY"},
            {"Referrer-Policy", "no-referrer"},
            {"Content-Security-Policy", "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                                        "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'"}};
}

PendingAnswer::PendingAnswer(QHttpServerResponder &&responder, QTcpSocket *socket)
    : responder(std::move(responder)), socket(socket)
{
}

void PendingAnswer::Json(int status, const QJsonObject &body, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    Bytes(status, QJsonDocument(body).toJson(QJsonDocument::Compact), QByteArrayLiteral("application/json"), headers);
}

void PendingAnswer::Bytes(int status, const QByteArray &body, const QByteArray &type,
                          const QList<QPair<QByteArray, QByteArray>> &headers)
{
    // At most one answer is written: a second one, or one after the socket disconnected or was
    // deleted (the QPointer then reads null), is dropped silently.
    if (answered || !socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    answered = true;
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
    responder.writeHeader("Content-Type", type);
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    for (const auto &[name, value] : SecurityHeaders())
        responder.writeHeader(name, value);
    for (const auto &[name, value] : headers)
        responder.writeHeader(name, value);
    responder.writeBody(body);
}
