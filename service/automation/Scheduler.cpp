/*
 * Recalls the scheduled scenes of the configuration in force by checking the system clock once a
 * second and asking SceneRecall for each event whose minute fell between two ticks. Each tick
 * compares how far the wall clock moved with how much time truly elapsed. A clock that was set
 * forward or back is handed to CatchUp, which recalls at most the newest missed event and writes
 * every other one to the audit log as skipped. Start seeds the tick state and catches up on the
 * last event before startup.
 */
#include "Scheduler.h"

#include "AuditLog.h"
#include "SceneRecall.h"

#include <QJsonObject>
#include <cstdio>

namespace {

// Beyond this a tick's wall time and its elapsed time differ only when the clock was set.
constexpr qint64 JumpMs = 30 * 1000;

// The schedule acts with the admin role, so a recall with no units given reaches each of the
// scene's units an admin may see.
const Actor ScheduleActor{Actor::Kind::Schedule, QStringLiteral("schedule"), QString(), Role::Admin, {}, nullptr};

} // namespace

Scheduler::Scheduler(const ReloadableConfigStore &reloadable, SceneRecall &scenes, AuditLog &audit, QObject *parent)
    : QObject(parent), reloadable(reloadable), scenes(scenes), audit(audit), times(reloadable.Current().schedule, QTimeZone::systemTimeZone())
{
    connect(&reloadable, &ReloadableConfigStore::Replaced, this, [this] {
        // Rebuilt from the new configuration, so a reload changes the events found from the next
        // tick on.
        times = ScheduleTimes(this->reloadable.Current().schedule, QTimeZone::systemTimeZone());
    });
    ticker.setInterval(1000);
    connect(&ticker, &QTimer::timeout, this, &Scheduler::Tick);
}

void Scheduler::Start()
{
    // Both must be set before the ticker starts, since the first Tick measures from them.
    lastTick = QDateTime::currentDateTime();
    sinceTick.start();
    const std::optional<ScheduleTimes::Event> last = times.Last(lastTick);
    if (last)
        CatchUp({*last}, lastTick);
    ticker.start();
}

QList<ScheduleTimes::Event> Scheduler::Next(int count) const
{
    return times.Next(QDateTime::currentDateTime(), count);
}

void Scheduler::Tick()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The elapsed timer is not moved when the clock is set, so the two differ only by a jump: one
    // second elapsed while the wall clock moved an hour gives 3,599,000 ms, far over JumpMs.
    const bool jumped = std::abs(lastTick.msecsTo(now) - sinceTick.restart()) > JumpMs;
    const QDateTime from = lastTick;
    lastTick = now;
    if (!jumped) {
        for (const ScheduleTimes::Event &event : times.Between(from, now))
            Recall(event);
        return;
    }
    // Set back, the clock may pass the same minutes again: the last event before now counts.
    QList<ScheduleTimes::Event> missed = now > from ? times.Between(from, now) : QList<ScheduleTimes::Event>();
    if (missed.isEmpty())
        if (const std::optional<ScheduleTimes::Event> last = times.Last(now); last && now < from)
            missed = {*last};
    if (!missed.isEmpty())
        CatchUp(missed, now);
}

void Scheduler::CatchUp(const QList<ScheduleTimes::Event> &missed, const QDateTime &now)
{
    const int within = reloadable.Current().catchUpMinutes;
    for (qsizetype i = 0; i < missed.size(); ++i) {
        const ScheduleTimes::Event &event = missed[i];
        // Only the newest missed event may be recalled, and only within catch-up-minutes; with 15
        // minutes and events at 18:00 and 19:00 missed at 19:10, 18:00 is skipped because a later
        // scene was due and 19:00 (600 s, within 900) is recalled, while at 19:20 both are
        // skipped.
        if (i == missed.size() - 1 && event.time.secsTo(now) <= qint64(within) * 60) {
            Recall(event);
            continue;
        }
        const QString why = i < missed.size() - 1 ? QStringLiteral("a later scene was due")
                                                  : QStringLiteral("due more than %1 minutes ago").arg(within);
        audit.Append({{QStringLiteral("user"), ScheduleActor.name},
                      {QStringLiteral("setting"), QStringLiteral("scene ") + event.scene},
                      {QStringLiteral("scene"), event.scene},
                      {QStringLiteral("due"), event.time.toString(Qt::ISODate)},
                      {QStringLiteral("result"), QStringLiteral("skipped")},
                      {QStringLiteral("why"), why}});
    }
}

void Scheduler::Recall(const ScheduleTimes::Event &event)
{
    const QString scene = event.scene;
    // The scene name is copied into the callback, which reports to stderr either a refusal of the
    // whole recall or each unit whose own status is not 200.
    scenes.Recall(ScheduleActor, scene, std::nullopt, [scene](int status, const QJsonObject &body) {
        if (status != 200)
            return void(std::fprintf(stderr, "quorind: schedule: %s: %s\n", qPrintable(scene),
                                     qPrintable(body[QStringLiteral("error")].toString())));
        const QJsonObject results = body[QStringLiteral("results")].toObject();
        for (auto it = results.begin(); it != results.end(); ++it)
            if (it.value()[QStringLiteral("status")].toInt() != 200)
                std::fprintf(stderr, "quorind: schedule: %s not recalled on %s: %s\n", qPrintable(scene), qPrintable(it.key()),
                             qPrintable(it.value()[QStringLiteral("error")].toString()));
    });
}
