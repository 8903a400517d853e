/*
 * Keeps one account's newest entries within a count and a byte bound, and merges many such logs
 * newest first by the order given on Add.
 */
#include "ChainLog.h"

#include <queue>

void ChainLog::Add(quint64 order, const QJsonObject &entry, qsizetype size)
{
    entries.push_front({order, entry, size});
    bytes += size;
    // Trims oldest entries first; an entry bigger than mostBytes on its own is removed too, after
    // the older ones.
    while (entries.size() > std::size_t(most) || bytes > mostBytes) {
        bytes -= entries.back().bytes;
        entries.pop_back();
    }
}

QList<QJsonObject> ChainLog::Newest(const QList<const ChainLog *> &logs, int limit,
                                    const std::function<bool(const QJsonObject &)> &wanted)
{
    // Each log's next entry, newest on top.
    using Next = std::pair<quint64, std::pair<const ChainLog *, std::size_t>>;
    // A max-heap on order holds each log's next entry; each step takes the newest and pushes that
    // log's following one.
    std::priority_queue<Next> next;
    for (const ChainLog *log : logs)
        if (!log->entries.empty())
            next.push({log->entries.front().order, {log, 0}});
    QList<QJsonObject> found;
    // Unwanted entries do not count toward limit, so a narrow filter may walk every entry of every
    // log.
    while (!next.empty() && found.size() < limit) {
        const auto [log, i] = next.top().second;
        next.pop();
        if (wanted(log->entries[i].json))
            found.append(log->entries[i].json);
        if (i + 1 < log->entries.size())
            next.push({log->entries[i + 1].order, {log, i + 1}});
    }
    return found;
}
