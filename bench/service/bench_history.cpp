// A year of changes for 64 rooms (about 2 million rows), then what recording costs
// where it is paid: on the change's path (the recorder queueing its row) and on the
// history's thread (each batch's transaction), what that thread sustains, and what
// "room 7 since 23:00 yesterday" costs to ask; with a snapshot of each room every night,
// a room at a moment and a pass of thinning by age.

#include "AuditLog.h"
#include "ChangeCore.h"
#include "HistoryDatabase.h"
#include "HistoryRecorder.h"
#include "Metrics.h"
#include "ServiceConfig.h"
#include "UnitFleet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int Rooms = 64;
constexpr qint64 Rows = 2'000'000;
// As a busy evening comes: every room changes its three volumes at once.
constexpr int Burst = Rooms * 3;
constexpr int Bursts = 500;
const char *const Settings[] = {"MUS volume", "MIC volume", "KTV volume", "mute", "program"};
const char *const Kinds[] = {"person", "scene", "schedule", "cap", "panel"};

QString Room(qint64 i)
{
    return QStringLiteral("room%1").arg(i % Rooms + 1);
}

HistoryRow RowAt(qint64 i, const QDateTime &time)
{
    return {time, Room(i), QLatin1String(Settings[i % 5]), int(i % 60), int(i % 61),
            QStringLiteral("ada"), QLatin1String(Kinds[(i / 5) % 5]), QStringLiteral("admin"), {}, {}, {}};
}

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Each lap's wall time and this thread's processor time: on a shared machine the
// first holds the waits for a core, the second what the work itself takes.
struct Laps
{
    QList<double> wall, cpu;
    QElapsedTimer clock;
    double cpuStart = 0;

    void Start()
    {
        cpuStart = ThreadCpuMs();
        clock.restart();
    }
    void Stop()
    {
        wall << double(clock.nsecsElapsed()) / 1e6;
        cpu << ThreadCpuMs() - cpuStart;
    }
};

// The median and the 99th percentile.
std::pair<double, double> Spread(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 99 / 100]};
}

void Print(const QString &what, const Laps &laps)
{
    const auto [wall50, wall99] = Spread(laps.wall);
    const auto [cpu50, cpu99] = Spread(laps.cpu);
    std::printf("%s: p50 %.3f ms, p99 %.3f ms (its thread's processor time: p50 %.3f ms, p99 %.3f ms)\n",
                qPrintable(what), wall50, wall99, cpu50, cpu99);
}

// The year as the recorder would have written it, row by row in the history's own
// table, but made by SQLite in one statement: the figures are of the database, not of
// its making.
bool Fill(const QString &path, const QDateTime &now)
{
    {
        HistoryDatabase made(path);
        QString error;
        if (!made.Open(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(path);
    const qint64 start = now.addDays(-365).toMSecsSinceEpoch();
    const QString fill = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 - 1),"
        " r(i, t) AS (SELECT i, %2 + i * %3 FROM n)"
        " INSERT INTO changes(t, time, room, setting, old, new, actor, kind, role)"
        " SELECT t, strftime('%Y-%m-%dT%H:%M:%f', t / 1000.0, 'unixepoch', 'localtime')"
        " || printf('%+03d:00', (strftime('%s', t / 1000, 'unixepoch', 'localtime') - t / 1000) / 3600),"
        " 'room' || (i % %4 + 1), CASE i % 5 WHEN 0 THEN 'MUS volume' WHEN 1 THEN 'MIC volume' WHEN 2 THEN 'KTV volume'"
        " WHEN 3 THEN 'mute' ELSE 'program' END, i % 60, i % 61, 'ada', CASE (i / 5) % 5 WHEN 0 THEN 'person'"
        " WHEN 1 THEN 'scene' WHEN 2 THEN 'schedule' WHEN 3 THEN 'cap' ELSE 'panel' END, 'admin' FROM r")
                             .arg(Rows).arg(start).arg((now.toMSecsSinceEpoch() - start) / Rows).arg(Rooms);
    QElapsedTimer clock;
    clock.start();
    bool filled = db.open() && QSqlQuery(db).exec(fill);
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    if (!filled)
        return false;
    const double mb = double(QFileInfo(path).size()) / 1e6;
    std::printf("filled: %lld rows for %d rooms in %.1f s, %.1f MB, %.2f MB per room-year\n", Rows, Rooms,
                double(clock.elapsed()) / 1000, mb, mb / Rooms);
    return true;
}

// The history thread's own work: one transaction per batch, and the night's question.
void OnTheHistoryThread(const QString &path, const QDateTime &now)
{
    HistoryDatabase db(path);
    QString error;
    db.Open(&error);
    HistoryQuery night;
    night.rooms = {QStringLiteral("room7")};
    night.since = QDateTime(now.date().addDays(-1), QTime(23, 0));
    Laps asks;
    qsizetype found = 0;
    for (int i = 0; i < 200; ++i) {
        asks.Start();
        found = db.Find(night).rows.size();
        asks.Stop();
    }
    Print(QStringLiteral("room 7 since 23:00 yesterday (%1 rows)").arg(found), asks);
    for (const int size : {1, Burst}) {
        Laps inserts;
        for (int i = 0; i < 300; ++i) {
            QList<HistoryRow> batch;
            for (int r = 0; r < size; ++r)
                batch << RowAt(r, QDateTime::currentDateTime());
            inserts.Start();
            db.Insert(batch);
            inserts.Stop();
        }
        Print(QStringLiteral("history thread, insert a batch of %1 rows").arg(size), inserts);
    }
}

// Changes announced by the core as fast as it can, with the recorder listening: what each
// announcement pays, and how fast the history's thread writes them all.
void OnTheChangesPath(const QString &path, const QString &dir)
{
    ServiceConfig config;
    Metrics metrics;
    AuditLog audit;
    QString error;
    audit.Open(dir + QStringLiteral("/audit.log"), &error);
    UnitFleet fleet(config, metrics);
    ChangeCore core(config, audit, fleet, metrics);
    HistoryStore store(path);
    if (!store.Open(&error))
        return;
    HistoryRecorder recorder(store, core, fleet);
    const Actor ada{Actor::Kind::Person, QStringLiteral("ada"), QStringLiteral("127.0.0.1"), Role::Admin, {}, nullptr};
    Laps paid;
    QElapsedTimer whole;
    whole.start();
    for (int b = 0; b < Bursts; ++b)
        for (int i = 0; i < Burst; ++i) {
            const QJsonObject entry{{QStringLiteral("setting"), QLatin1String(Settings[i % 3])},
                                    {QStringLiteral("old"), b % 60},
                                    {QStringLiteral("new"), (b + 1) % 60},
                                    {QStringLiteral("result"), QStringLiteral("ok")},
                                    {QStringLiteral("user"), ada.name},
                                    {QStringLiteral("unit"), Room(i / 3)}};
            paid.Start();
            emit core.ChangedBy(ada, Room(i / 3), entry);
            paid.Stop();
        }
    // Answered once every row recorded before it is written.
    bool written = false;
    store.Find({}, [&written](const HistoryPage &) { written = true; });
    while (!written)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Print(QStringLiteral("on the change's path, the recorder"), paid);
    std::printf("sustained: %d rows in %.2f s, %.0f rows/s\n", Burst * Bursts, double(whole.elapsed()) / 1000,
                Burst * Bursts * 1000.0 / double(whole.elapsed()));
}

// Every room's nightly snapshot for the year, then a room at a moment and one thinning pass.
void MomentsAndThinning(const QString &path, const QDateTime &now)
{
    HistoryDatabase db(path);
    QString error;
    db.Open(&error);
    QElapsedTimer clock;
    clock.start();
    for (int day = 365; day >= 0; --day)
        for (int room = 1; room <= Rooms; ++room)
            db.Keep({QDateTime(now.date().addDays(-day), QTime(4, 0)), QStringLiteral("room%1").arg(room), {},
                     QStringLiteral("nightly"), false, {}});
    std::printf("snapshots: %d nights for %d rooms kept in %.1f s\n", 366, Rooms, double(clock.elapsed()) / 1000);
    Laps moments;
    int rebuilt = 0;
    for (int i = 0; i < 200; ++i) {
        const QDateTime at = now.addSecs(-qint64(QRandomGenerator::global()->bounded(330 * 24 * 3600)));
        moments.Start();
        rebuilt += db.At(QStringLiteral("room7"), at) ? 1 : 0;
        moments.Stop();
    }
    Print(QStringLiteral("room 7 at a moment of the year (%1 of 200 rebuilt)").arg(rebuilt), moments);
    clock.restart();
    const int thinned = db.Thin(now, SnapshotRetention{});
    std::printf("thinning pass: %d snapshots and the changes before the kept year dropped in %.2f s\n", thinned,
                double(clock.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    const QDateTime now = QDateTime::currentDateTime();
    if (!Fill(path, now))
        return 1;
    OnTheHistoryThread(path, now);
    OnTheChangesPath(path, dir.path());
    MomentsAndThinning(path, now);
    return 0;
}
