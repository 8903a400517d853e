#pragma once

#include <QJsonObject>
#include <QList>
#include <deque>
#include <functional>

// The newest of one venue account's messages, as many and as many bytes as it may keep, so
// that its flood pushes out only its own. Each entry keeps its place among all venues'.
class ChainLog
{
public:
    ChainLog(int most, qsizetype mostBytes) : most(most), mostBytes(mostBytes) {}
    void Add(quint64 order, const QJsonObject &entry, qsizetype bytes);

    // The newest entries of all logs first, at most limit, those wanted.
    static QList<QJsonObject> Newest(const QList<const ChainLog *> &logs, int limit,
                                     const std::function<bool(const QJsonObject &)> &wanted);

private:
    struct Entry
    {
        quint64 order;
        QJsonObject json;
        qsizetype bytes;
    };
    std::deque<Entry> entries;  // newest first
    qsizetype bytes = 0;
    int most;
    qsizetype mostBytes;
};
