#pragma once

#include "ErrorCodes.h"

#include <QByteArray>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpSocket>
#include <memory>

// The headers every answer carries.
QList<QPair<QByteArray, QByteArray>> SecurityHeaders();

// One answer still to give, kept while a unit works on the request. Answering a
// peer that has gone writes nothing.
class PendingAnswer
{
public:
    PendingAnswer(QHttpServerResponder &&responder, QTcpSocket *socket);
    void Json(int status, const QJsonObject &body, const QList<QPair<QByteArray, QByteArray>> &headers = {});
    // An error in English for scripts, with a stable code for a page to word in its language.
    void Error(ErrorCode error, const QStringList &args = {}, const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        Json(ErrorStatus(error), ErrorJson(error, args), headers);
    }
    void Bytes(int status, const QByteArray &body, const QByteArray &type,
               const QList<QPair<QByteArray, QByteArray>> &headers = {});

private:
    QHttpServerResponder responder;
    QPointer<QTcpSocket> socket;
    bool answered = false;
};
using Answer = std::shared_ptr<PendingAnswer>;
