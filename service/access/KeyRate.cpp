/*
 * Each taken request books 500 ms past a key's busy time; thirty at once book 15000 ms, so the
 * next is 500 ms over the burst's 14500 ms.
 */
#include "KeyRate.h"

#include <algorithm>

qint64 KeyRate::Admit(const QString &key, qint64 nowMs)
{
    if (!busyUntilMs.contains(key))
        busyUntilMs.removeIf([nowMs](const auto &entry) { return entry.value() <= nowMs; });
    qint64 &busyUntil = busyUntilMs[key];
    const qint64 start = std::max(busyUntil, nowMs);
    const qint64 over = start - nowMs - (Burst - 1) * IntervalMs;
    if (over > 0)
        return over;
    busyUntil = start + IntervalMs;
    return 0;
}
