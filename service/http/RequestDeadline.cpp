/*
 * Compares the deadline a request states, in milliseconds since the epoch, with the service's
 * clock.
 */
#include "RequestDeadline.h"

#include <QDateTime>

qint64 ServiceClockMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

bool PastItsDeadline(const QHttpServerRequest &request)
{
    bool given = false;
    const qint64 deadline = request.value("X-Quorin-Deadline").toLongLong(&given);
    // An absent or unreadable header never counts as late.
    return given && ServiceClockMs() > deadline;
}
