/*
 * Turns a session request body into a SessionRequest, refusing any unknown key, non-string value
 * or text over 200 characters, and resolving an until time against the given local now.
 */
#include "SessionRequest.h"

#include "WeekDays.h"

#include <QTimeZone>

namespace {

constexpr qsizetype MostText = 200;

// Only the fault and its arguments are set, so open stays false.
SessionRequest Fault(ErrorCode error, const QStringList &args = {})
{
    SessionRequest request;
    request.fault = error;
    request.faultArgs = args;
    return request;
}

// HH:MM's next coming after now, or an ISO 8601 time later than now.
QDateTime Until(const QString &text, const QDateTime &now)
{
    if (const std::optional<QTime> time = ReadClockTime(text)) {
        QDateTime at(now.date(), *time, now.timeZone());
        // The time is placed in now's zone; at 23:45, "23:30" is not after now and so becomes
        // 23:30 tomorrow, while "23:50" stays today.
        return at > now ? at : QDateTime(now.date().addDays(1), *time, now.timeZone());
    }
    const QDateTime at = QDateTime::fromString(text, Qt::ISODate);
    // An ISO time not later than now gives an invalid QDateTime, which the caller reports as
    // BadUntil with the text given.
    return at > now ? at : QDateTime();
}

} // namespace

SessionRequest ReadSessionRequest(const QJsonObject &body, const QDateTime &now)
{
    static const QStringList known{QStringLiteral("state"), QStringLiteral("until"), QStringLiteral("scene"), QStringLiteral("party")};
    const QString state = body[QStringLiteral("state")].toString();
    for (auto it = body.begin(); it != body.end(); ++it)
        if (!known.contains(it.key()) || !it.value().isString() || it.value().toString().size() > MostText)
            return Fault(ErrorCode::BadSession);
    if (state == QLatin1String("close"))
        return body.size() == 1 ? SessionRequest() : Fault(ErrorCode::BadSession);
    if (state != QLatin1String("open"))
        return Fault(ErrorCode::BadSession);
    SessionRequest request;
    request.open = true;
    request.scene = body[QStringLiteral("scene")].toString();
    request.party = body[QStringLiteral("party")].toString();
    if (body.contains(QStringLiteral("until"))) {
        const QString until = body[QStringLiteral("until")].toString();
        request.until = Until(until, now);
        if (!request.until.isValid())
            return Fault(ErrorCode::BadUntil, {until});
    }
    return request;
}
