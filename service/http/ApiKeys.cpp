// A machine at the door with its key: a till or a booking system, never a person's page.

#include "Api.h"

#include <QDeadlineTimer>

bool CarriesKey(const QHttpServerRequest &request)
{
    const QByteArray authorization = request.value("Authorization");
    return authorization.startsWith("Bearer ") && LooksLikeKey(QString::fromLatin1(authorization.mid(7).trimmed()));
}

bool Api::LoadKeys(QString *error)
{
    return keys.Load(KeysFileBeside(config.accounts), error);
}

const Account *Api::KeyCaller(Call &call)
{
    // A stat per request: a key removed is refused from the next one on.
    keys.Refresh(KeysFileBeside(config.accounts));
    const MachineKey *key = keys.Match(call.token, QDateTime::currentDateTime());
    if (!key) {
        call.answer->Error(ErrorCode::KeyRefused);
        return nullptr;
    }
    if (const qint64 waitMs = keyRate.Admit(key->account.name, QDeadlineTimer::current().deadline()); waitMs > 0) {
        const QByteArray seconds = QByteArray::number((waitMs + 999) / 1000);
        call.answer->Error(ErrorCode::KeyTooFast, {QString::fromLatin1(seconds)}, {{"Retry-After", seconds}});
        return nullptr;
    }
    call.byKey = true;
    call.account = &key->account;
    return call.account;
}
