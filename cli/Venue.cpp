/*
 * Runs one job per unit, each on its own thread with its own session, and returns the results in
 * the units' order. RunUnits keeps the shared state in a heap Run, which the signal handler
 * reaches through stopFlag. A first interrupt sets the stop flag the sessions watch; a second sets
 * hurry, and RunUnits then returns Abandon's results while the threads keep using Run. While
 * waiting, progress is redrawn on stderr when stderr is a terminal. The file also reads units from
 * a list file and finds repeated names.
 */
#include "Venue.h"

#include "UnitName.h"
#include "Outcomes.h"
#include "UnitSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Set by the first Ctrl+C, SIGTERM or SIGHUP: every unit stops after its current frame.
std::atomic<bool> *stopFlag = nullptr;
// Set by the second: the report is printed at once, with the units still busy called stopped.
std::atomic<bool> hurry{false};

// With no run in progress, the process exits at once with 130. Otherwise the first call sets stop,
// and a later call, finding stop already set, also sets hurry. The handler only loads and stores
// atomics.
void Interrupted(int)
{
    if (!stopFlag)
        _exit(130);
    if (*stopFlag)
        hurry = true;
    *stopFlag = true;
}

// Atomics, because a unit thread writes them while the main thread draws and Abandon reads.
struct Progress
{
    std::atomic<int> percent{0};
    std::atomic<bool> done{false};
};

// What the unit threads share; it outlives RunUnits when a second interrupt leaves them running.
struct Run
{
    std::atomic<bool> stop{false};
    QList<UnitResult> results;
    // Each Progress sits behind a unique_ptr so its address stays fixed as the vector grows; the
    // threads hold raw pointers to them.
    std::vector<std::unique_ptr<Progress>> progress;
    std::vector<std::unique_ptr<QThread>> threads;
};

void DrawProgress(const QList<Unit> &units, const std::vector<std::unique_ptr<Progress>> &progress, bool redraw)
{
    QString text;
    // A redraw moves the cursor up one line per unit to overwrite the previous block, and \x1b[2K
    // clears each line. Names are left-aligned in 24 columns and the percentage is right-aligned
    // in 3.
    if (redraw)
        text += QStringLiteral("\x1b[%1A").arg(units.size());
    for (int i = 0; i < units.size(); ++i) {
        const Progress &p = *progress[std::size_t(i)];
        text += QStringLiteral("\x1b[2K%1 %2%\n").arg(units[i].name, -24).arg(p.percent.load(), 3);
    }
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void StartUnit(Run &run, int i, const UnitJob &job)
{
    Progress *p = run.progress[std::size_t(i)].get();
    // This address stays valid because RunUnits appends every result before starting any thread
    // and never resizes the list afterwards.
    UnitResult *result = &run.results[i];
    std::atomic<bool> *stop = &run.stop;
    run.threads.emplace_back(QThread::create([job, p, result, stop] {
        QElapsedTimer clock;
        clock.start();
        // The session gets the run's shared stop flag, which the first interrupt sets.
        UnitSession session(result->unit.entry, *stop);
        session.OnProgress = [p](int percent) { p->percent = percent; };
        // The job runs only if Connect succeeded; otherwise Took has already filled in the
        // failure.
        if (Took(*result, session.Connect()))
            job(session, *result);
        result->seconds = clock.nsecsElapsed() / 1e9;
        p->percent = 100;
        // done is stored last, after the seconds and percent, so Abandon takes only results that
        // are complete.
        p->done = true;
    }));
    run.threads.back()->start();
}

// The results as they stand: a unit still busy is reported stopped, and its thread is left to the exit.
QList<UnitResult> Abandon(Run *run)
{
    QList<UnitResult> results;
    for (int i = 0; i < run->results.size(); ++i) {
        if (run->progress[std::size_t(i)]->done) {
            results.append(run->results[i]);
            continue;
        }
        UnitResult stopped(run->results[i].unit);
        stopped.status = UnitFailed;
        stopped.result = QStringLiteral("stopped");
        stopped.code = QStringLiteral("interrupted");
        stopped.message = QStringLiteral("interrupted before it finished: a restore may have left a mix of old and new values");
        results.append(stopped);
    }
    return results;
}

} // namespace

bool InterruptedTwice()
{
    return hurry;
}

QList<UnitResult> RunUnits(const QList<Unit> &units, const UnitJob &job)
{
    // Run lives on the heap so it can outlive this call when a second interrupt abandons the
    // threads.
    auto *run = new Run;
    stopFlag = &run->stop;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, Interrupted);

    for (const Unit &unit : units) {
        run->results.append(UnitResult{unit});
        run->progress.push_back(std::make_unique<Progress>());
    }
    for (int i = 0; i < units.size(); ++i)
        StartUnit(*run, i, job);

    const bool terminal = isatty(STDERR_FILENO);
    bool drawn = false;
    // Waits for the threads in order, 200 ms at a time, redrawing between waits. Once hurry is
    // set, each wait ends after at most 200 ms.
    for (const auto &thread : run->threads) {
        while (!thread->wait(200) && !hurry) {
            if (terminal) {
                DrawProgress(units, run->progress, drawn);
                drawn = true;
            }
        }
    }
    // A final draw, so a terminal shows the last percentages.
    if (drawn)
        DrawProgress(units, run->progress, true);
    if (hurry)
        return Abandon(run);  // the threads still use run; the program ends right after the report
    // The default handlers return only on this path; after Abandon, the handlers stay installed.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, SIG_DFL);
    stopFlag = nullptr;
    QList<UnitResult> results = std::move(run->results);
    delete run;
    return results;
}

// The name is derived from the entry. The empty origin is how RepeatedUnitName recognises a unit
// from the command line.
Unit UnitFromEntry(const QString &entry)
{
    return {UnitNameFromEntry(entry), entry, QString()};
}

std::optional<QList<Unit>> ReadUnitsFile(const QString &path, QString *error)
{
    // A FIFO or a device would be waited on without end.
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile()) {
        *error = QStringLiteral("%1: not a regular file").arg(path);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QList<Unit> units;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        // Blank lines and lines starting with # are skipped, but they still count toward the line
        // numbers.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString origin = QStringLiteral("%1:%2").arg(path).arg(n + 1);
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")));
        // A single word is an entry and its name is derived from it. Otherwise the first word is
        // the name and the second the entry; further words are ignored.
        Unit unit = words.size() == 1 ? UnitFromEntry(words[0]) : Unit{words[0], words[1], QString()};
        unit.origin = origin;
        // The first invalid name stops reading, and the error points at its path and line.
        if (const QString fault = UnitNameFault(unit.name); !fault.isEmpty()) {
            *error = QStringLiteral("%1: %2").arg(origin, fault);
            return std::nullopt;
        }
        units.append(unit);
    }
    return units;
}

// Reports only the first repeat found, naming both places; it returns an empty string when all
// names differ. seen maps each name to its first index.
QString RepeatedUnitName(const QList<Unit> &units)
{
    const auto where = [](const Unit &u) {
        return u.origin.isEmpty() ? QStringLiteral("\"%1\" on the command line").arg(u.entry)
                                  : QStringLiteral("%1 (%2)").arg(u.origin, u.entry);
    };
    QHash<QString, int> seen;
    for (int i = 0; i < units.size(); ++i) {
        const auto first = seen.constFind(units[i].name);
        if (first == seen.cend()) {
            seen.insert(units[i].name, i);
            continue;
        }
        return QStringLiteral("%1 and %2 have the same name \"%3\"; give each its own")
            .arg(where(units[*first]), where(units[i]), units[i].name);
    }
    return {};
}
