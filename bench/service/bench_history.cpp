// A year of changes for 64 rooms (about 2 million rows) and a snapshot of each room every
// night: what "room 7 since 23:00 yesterday" costs to ask, what one more change costs to
// record, a room at a moment, and a pass of thinning by age.

#include "HistoryDatabase.h"
#include "ServiceConfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int Rooms = 64;
constexpr qint64 Rows = 2'000'000;
const char *const Settings[] = {"MUS volume", "MIC volume", "KTV volume", "mute", "program"};
const char *const Kinds[] = {"person", "scene", "schedule", "cap", "panel"};

HistoryRow RowAt(qint64 i, const QDateTime &time)
{
    return {time, QStringLiteral("room%1").arg(i % Rooms + 1), QLatin1String(Settings[i % 5]), int(i % 60), int(i % 61),
            QStringLiteral("ada"), QLatin1String(Kinds[(i / 5) % 5]), QStringLiteral("admin"), {}, {}};
}

// The median and the 99th percentile.
std::pair<double, double> Spread(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 99 / 100]};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    HistoryDatabase db(path);
    QString error;
    if (!db.Open(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = now.addDays(-365);
    const qint64 step = start.msecsTo(now) / Rows;
    QElapsedTimer clock;
    clock.start();
    for (qint64 i = 0; i < Rows;) {
        QList<HistoryRow> batch;
        for (; batch.size() < 10000 && i < Rows; ++i)
            batch << RowAt(i, start.addMSecs(i * step));
        if (!db.Insert(batch))
            return 1;
    }
    std::printf("filled: %lld rows for %d rooms in %.1f s, %.1f MB (%.2f MB per room-year)\n", Rows, Rooms,
                double(clock.elapsed()) / 1000, double(QFileInfo(path).size()) / 1e6,
                double(QFileInfo(path).size()) / 1e6 / Rooms);

    // One change as the recorder writes it: a transaction of its own.
    QList<double> inserts;
    for (int i = 0; i < 1000; ++i) {
        clock.restart();
        db.Insert({RowAt(i, QDateTime::currentDateTime())});
        inserts << double(clock.nsecsElapsed()) / 1e6;
    }
    HistoryQuery night;
    night.rooms = {QStringLiteral("room7")};
    night.since = QDateTime(now.date().addDays(-1), QTime(23, 0));
    QList<double> asks;
    qsizetype found = 0;
    for (int i = 0; i < 200; ++i) {
        clock.restart();
        found = db.Find(night).rows.size();
        asks << double(clock.nsecsElapsed()) / 1e6;
    }
    // The change itself only queues its row: this is the history thread's work.
    std::printf("record one change: p50 %.3f ms, p99 %.3f ms\n", Spread(inserts).first, Spread(inserts).second);
    std::printf("room 7 since 23:00 yesterday (%lld rows): p50 %.3f ms, p99 %.3f ms\n", qlonglong(found),
                Spread(asks).first, Spread(asks).second);

    clock.restart();
    for (int day = 365; day >= 0; --day)
        for (int room = 1; room <= Rooms; ++room)
            db.Keep({QDateTime(now.date().addDays(-day), QTime(4, 0)), QStringLiteral("room%1").arg(room), {},
                     QStringLiteral("nightly"), false, {}});
    std::printf("snapshots: %d nights for %d rooms kept in %.1f s\n", 366, Rooms, double(clock.elapsed()) / 1000);
    QList<double> moments;
    int rebuilt = 0;
    for (int i = 0; i < 200; ++i) {
        const QDateTime at = now.addSecs(-qint64(QRandomGenerator::global()->bounded(330 * 24 * 3600)));
        clock.restart();
        rebuilt += db.At(QStringLiteral("room7"), at) ? 1 : 0;
        moments << double(clock.nsecsElapsed()) / 1e6;
    }
    std::printf("room 7 at a moment of the year (%d of 200 rebuilt): p50 %.3f ms, p99 %.3f ms\n", rebuilt,
                Spread(moments).first, Spread(moments).second);
    clock.restart();
    const int thinned = db.Thin(now, SnapshotRetention{});
    std::printf("thinning pass: %d snapshots and the changes before the kept year dropped in %.2f s\n", thinned,
                double(clock.nsecsElapsed()) / 1e9);
    return 0;
}
