/*
 * Makes the daily change digest. A one-second ticker asks the schedule for the latest digest time
 * that is due. If it has not been made and is not too late, the history tally since the last
 * digest is worded by DigestText and sent through Alerts::Tell. Each digest's moment is kept in
 * memory and in the state file before anything is sent.
 */
#include "Digest.h"

#include "Alerts.h"
#include "DigestText.h"
#include "HistoryStore.h"
#include "ReloadableConfig.h"
#include "ServiceConfig.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

namespace {

// Gives an empty schedule when digest is off. Otherwise it gives one every-day entry at minutes
// after midnight, so 07:30 gives 450.
QList<ScheduleEntry> Daily(const std::optional<QTime> &at)
{
    if (!at)
        return {};
    return {ScheduleEntry{EveryDay, at->hour() * 60 + at->minute(), {}}};
}

// A missing file gives an invalid moment quietly. An unreadable file or an unparsable first line
// (at most 100 bytes are read) also gives one, with a warning.
QDateTime ReadMoment(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    const QDateTime moment = file.open(QIODevice::ReadOnly)
        ? QDateTime::fromString(QString::fromUtf8(file.readLine(100)).trimmed(), Qt::ISODateWithMs)
        : QDateTime();
    if (!moment.isValid())
        std::fprintf(stderr, "quorind: %s holds no time: the next digest covers the day before it\n", qPrintable(path));
    return moment;
}

} // namespace

Digest::Digest(const ServiceConfig &config, const HistoryStore &history, const ReloadableConfigStore &reloadable,
               Alerts &alerts, QObject *parent)
    : QObject(parent), config(config), history(history), reloadable(reloadable), alerts(alerts),
      path(QDir(config.state).filePath(QStringLiteral("last-digest"))),
      times(Daily(config.alerts.digest), QTimeZone::systemTimeZone())
{
    // A second's ticks follow the wall clock through any jump, as the schedule's do.
    ticker.setInterval(1000);
    connect(&ticker, &QTimer::timeout, this, &Digest::Tick);
}

void Digest::Start()
{
    // With digest off, the ticker never starts and nothing is read.
    if (!config.alerts.digest)
        return;
    last = ReadMoment(path);
    // One tick at once makes a digest missed while the service was down.
    Tick();
    ticker.start();
}

void Digest::Tick()
{
    const QDateTime now = QDateTime::currentDateTime();
    const std::optional<ScheduleTimes::Event> due = times.Last(now);
    // Skips when nothing is due, when the due one was already made, or when it is more than
    // LateHours old. Due at 07:00 and now 11:30 gives 16200 s, more than 14400, so nothing is made
    // and last stays, so the next digest covers the gap.
    if (!due || (last.isValid() && last >= due->time) || due->time.secsTo(now) > qint64(LateHours) * 3600)
        return;
    // With no earlier digest, the window starts a day before the due time.
    Make(last.isValid() ? last : due->time.addDays(-1), now);
}

void Digest::Make(const QDateTime &since, const QDateTime &until)
{
    // The moment is kept first, so an empty tally is never looked at again on the next tick.
    Keep(until);
    const QList<HistoryTally> tally = history.Tally(since, until);
    if (tally.isEmpty())
        return;
    QStringList rooms;
    for (const UnitConfig &unit : config.units)
        rooms << unit.name;
    const DigestMessage message = DigestText(config.alerts, rooms, reloadable.Current()).Say(tally, since, until);
    alerts.Tell(message.json, message.subject, message.body);
}

void Digest::Keep(const QDateTime &moment)
{
    last = moment;
    // Written with its explicit UTC offset. QSaveFile replaces the file only on commit. A failure
    // is only logged, and the moment in memory still stands.
    const QDateTime local = moment.toLocalTime();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8() + '\n') < 0
        || !file.commit())
        std::fprintf(stderr, "quorind: cannot keep the digest's time in %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
}
