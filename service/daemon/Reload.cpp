/*
 * Rereads the configuration file on SIGHUP and swaps its reloadable part into the store while the
 * service keeps running. ReadForReload first reads the whole file as a ServiceConfig, so a fault
 * anywhere in it refuses the reload. ReloadFault then refuses a file with no service section or
 * one that drops a unit the service runs with, and only after both pass is the reloadable part
 * read. The hangup handler brackets the work with TellReloading and TellReady, so the manager sees
 * the reload end whether it was taken or refused.
 */
#include "Reload.h"

#include "AuditLog.h"
#include "ReloadableConfig.h"
#include "Readiness.h"
#include "ServiceConfig.h"
#include "SignalCallback.h"

#include <QJsonArray>
#include <QTime>
#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

// Why next may not replace what runs: a file cut short or emptied would otherwise drop every
// cap in silence, and a unit leaves only at a restart.
QString ReloadFault(const ServiceConfig &next, const QStringList &units)
{
    // A file cut short before its service section is refused here instead of replacing the caps in
    // force with none.
    if (!next.serviceSection)
        return QStringLiteral("the file has no [service] section");
    QStringList kept;
    for (const UnitConfig &unit : next.units)
        kept << unit.name;
    // Only units running now are checked, so a file that adds a unit passes; running A and B with
    // a file naming A and C gives "[B] is gone".
    for (const QString &unit : units)
        if (!kept.contains(unit))
            return QStringLiteral("[%1] is gone: removing a unit takes a restart").arg(unit);
    return {};
}

QString EntryName(const ScheduleEntry &entry)
{
    QStringList on;
    // An every-day entry skips the loop, so its name has no day part: minute 450 with scene Open
    // gives "schedule 07:30=Open", and the same on days 1 and 3 puts those two DayNames,
    // comma-joined, before the time.
    for (int day = 1; day <= 7 && entry.days != EveryDay; ++day)
        if (OnDay(entry.days, day))
            on << DayNames()[day - 1];
    const QString time = QTime(0, 0).addSecs(entry.minute * 60).toString(QStringLiteral("HH:mm"));
    return QStringLiteral("schedule %1%2=%3").arg(on.isEmpty() ? QString() : on.join(QLatin1Char(',')) + QLatin1Char(' '), time, entry.scene);
}

// What was in force and next no longer has, each named: a cap, scene or schedule entry
// that goes should never go unseen.
QStringList Removed(const ReloadableConfig &was, const ReloadableConfig &next)
{
    QStringList gone;
    for (const Scene &scene : was.scenes)
        if (!next.FindScene(scene.name))
            gone << QStringLiteral("scene ") + scene.name;
    for (const CapConfig &cap : was.caps)
        if (std::none_of(next.caps.begin(), next.caps.end(), [&cap](const CapConfig &c) { return c.name == cap.name; }))
            gone << QStringLiteral("cap ") + cap.name;
    // Schedule entries have no name of their own, so an entry counts as kept only when one in next
    // renders the same days, time and scene; moving an entry from 07:30 to 08:00 reports the 07:30
    // one as removed.
    QStringList kept;
    for (const ScheduleEntry &entry : next.schedule)
        kept << EntryName(entry);
    for (const ScheduleEntry &entry : was.schedule)
        if (!kept.contains(EntryName(entry)))
            gone << EntryName(entry);
    return gone;
}

void SayRemoved(const QStringList &gone, AuditLog &audit)
{
    // An unchanged reload writes nothing to standard error and adds no audit line.
    if (gone.isEmpty())
        return;
    std::fprintf(stderr, "quorind: the reload removed %s\n", qPrintable(gone.join(QStringLiteral(", "))));
    audit.Append({{QStringLiteral("user"), QStringLiteral("quorind")},
                  {QStringLiteral("setting"), QStringLiteral("reload")},
                  {QStringLiteral("removed"), QJsonArray::fromStringList(gone)},
                  {QStringLiteral("result"), QStringLiteral("ok")}});
}

} // namespace

std::optional<ReloadableConfig> ReadForReload(const QString &path, const QStringList &units, QString *error)
{
    // The whole file is judged: a fault in its fixed part is a fault of the file.
    const std::optional<ServiceConfig> fixed = ReadServiceConfig(path, error);
    if (!fixed)
        return std::nullopt;
    *error = ReloadFault(*fixed, units);
    // ReloadFault's empty string means no fault, so error is empty again before the reloadable
    // part is read.
    if (!error->isEmpty())
        return std::nullopt;
    return ReadReloadableConfig(path, units, error);
}

void ReloadOnHangup(const QString &path, const QStringList &units, ReloadableConfigStore &store, AuditLog &audit, QObject *owner)
{
    OnSignals({SIGHUP}, owner, [path, units, &store, &audit] {
        TellReloading();
        QString error;
        std::optional<ReloadableConfig> next = ReadForReload(path, units, &error);
        if (!next) {
            std::fprintf(stderr, "quorind: reload refused, the configuration in force is kept: %s\n", qPrintable(error));
            // TellReady is sent on refusal too: the reload has ended and the configuration in
            // force still serves.
            return TellReady(QStringLiteral("reload refused: ") + error);
        }
        std::fprintf(stderr, "quorind: reloaded %s: %lld scenes, %lld schedule entries\n", qPrintable(path),
                     qlonglong(next->scenes.size()), qlonglong(next->schedule.size()));
        // Removed must run before Replace, since Current returns the new configuration after it.
        SayRemoved(Removed(store.Current(), *next), audit);
        store.Replace(std::move(*next));
        TellReady(QStringLiteral("reloaded"));
    });
}
