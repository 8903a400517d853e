#pragma once

#include <QHash>
#include <QString>

// How fast each key may ask: a burst at once, then one request each interval. A key is
// counted once it has been recognised, so the table holds at most the keys in use; one
// idle long enough to have its whole burst back is forgotten.
class KeyRate
{
public:
    static constexpr int Burst = 30;
    static constexpr qint64 IntervalMs = 500;

    // 0 when a request of key is taken at nowMs (a monotonic clock) and counted; else how
    // long until one would be.
    qint64 Admit(const QString &key, qint64 nowMs);

private:
    QHash<QString, qint64> busyUntilMs;  // by key: when its whole burst is back
};
