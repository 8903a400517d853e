/*
 * Admits, runs and audits the commands the service sends to its units. Each entry point calls
 * Admit, which refuses through the Reply unless the unit exists, the actor may see it and its role
 * may take the action. Changing actions then write an "asked" audit line through WriteIntent
 * before any work is queued. RunOnUnit hands the work to the unit's worker and keeps the finish
 * callback in waiting under a fresh id. A queued call brings the outcome back to this object's
 * thread, counts it in metrics and runs the callback, which notes values, audits results and emits
 * signals.
 */
#include "ChangeCore.h"

#include "AuditLog.h"
#include "Drift.h"
#include "Metrics.h"
#include "OutcomeWords.h"
#include "ServiceConfig.h"
#include "UnitCommands.h"
#include "UnitFleet.h"

#include <QJsonArray>
#include <algorithm>

namespace {

// Answers with the status and JSON body that ErrorStatus and ErrorJson give for the code.
void Refuse(const ChangeCore::Reply &reply, ErrorCode error, const QStringList &args = {})
{
    reply(ErrorStatus(error), ErrorJson(error, args));
}

// What the unit holds after a whole transfer; read again when the transfer stopped short.
void HoldOrReread(UnitWorker &worker, const TransferResult &t)
{
    if (const std::optional<SettingsSnapshot> held = t.Held())
        worker.Holds(*held);
    else
        worker.RereadWhole();
}

// The actor that enforcement is admitted, audited and run as, named quorind with the admin role.
const Actor ServiceActor{Actor::Kind::Service, QStringLiteral("quorind"), QString(), Role::Admin, {}, nullptr};

// A key's lines say so: a machine may bear a person's name.
void MarkKey(const Actor &actor, QJsonObject &entry)
{
    if (actor.kind == Actor::Kind::Key)
        entry.insert(QStringLiteral("kind"), QStringLiteral("key"));
}

} // namespace

// Each member becomes a NamedValue read by ReadNamedValue from text: a number in QString::number's
// decimal form, 12 as "12", and a string as it is. Any other JSON type is passed as its toString()
// and, should ReadNamedValue still accept that, is marked NoSuchValue, so only numbers and strings
// can be sent.
QList<NamedValue> NamedValues(const QJsonObject &object)
{
    QList<NamedValue> values;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const bool number = it.value().isDouble();
        NamedValue read = ReadNamedValue(it.key(), number ? QString::number(it.value().toDouble()) : it.value().toString());
        if (read && !number && !it.value().isString())
            read.fault = NamedValue::Fault::NoSuchValue;
        values.append(read);
    }
    return values;
}

ChangeCore::ChangeCore(const ServiceConfig &config, AuditLog &audit, UnitFleet &units, Metrics &metrics, QObject *parent)
    : QObject(parent), config(config), audit(audit), units(units), metrics(metrics)
{
    // Only the workers the fleet names at construction are connected to Enforce.
    for (const QString &unit : units.Names())
        connect(units.Worker(unit), &UnitWorker::EnforcementDue, this, &ChangeCore::Enforce);
}

// Checks in order that a unit action names a unit, that the unit exists, that the actor may see
// it, and that the role may take the action. The first failure is answered through reply and gives
// nothing. Actions not on a unit skip the first three checks and carry a null worker.
std::optional<UnitRef> ChangeCore::Admit(const Actor &actor, Action action, const QString &unit,
                                         const Reply &reply) const
{
    if (OnUnit(action) && unit.isEmpty()) {
        Refuse(reply, ErrorCode::UnitNameExpected);
        return std::nullopt;
    }
    if (OnUnit(action) && !units.Worker(unit)) {
        // A name as long as a request could carry is not echoed whole.
        Refuse(reply, ErrorCode::NoSuchUnit, {unit.left(64)});
        return std::nullopt;
    }
    if (OnUnit(action) && !actor.MaySee(unit)) {
        Refuse(reply, ErrorCode::NotYourUnit, {unit});
        return std::nullopt;
    }
    if (const std::optional<Refusal> refusal = Forbidden(actor.role, action)) {
        Refuse(reply, refusal->error, refusal->args);
        return std::nullopt;
    }
    return UnitRef{unit, OnUnit(action) ? units.Worker(unit) : nullptr};
}

// Every value is checked before anything is audited or sent, and the first fault in list order
// answers: an unknown name, then a setting the role may not change, then a value the setting
// cannot take. Only then is the intent written and the whole list sent.
void ChangeCore::Change(const Actor &actor, const QString &name, const QList<NamedValue> &wanted, Reply reply,
                        const QJsonObject &tag)
{
    const std::optional<UnitRef> unit = Admit(actor, Action::ChangeSetting, name, reply);
    if (!unit)
        return;
    if (wanted.isEmpty())
        return Refuse(reply, ErrorCode::SettingsExpected);
    QStringList names;
    for (const NamedValue &change : wanted) {
        if (change.fault == NamedValue::Fault::NoSuchName)
            return Refuse(reply, ErrorCode::NoSuchSetting, {change.name});
        if (const std::optional<Refusal> refusal = ForbiddenSetting(actor.role, change.setting.Name(), config.staffSettings))
            return Refuse(reply, refusal->error, refusal->args);
        if (!change)
            return Refuse(reply, ErrorCode::NoSuchValue, {change.text, change.setting.Name()});
        names << change.setting.Name();
    }
    if (WriteIntent(actor, *unit, names, reply, tag))
        SendAdmitted(actor, *unit, wanted, tag, true, std::move(reply));
}

// The approved snapshot and configured caps are fetched here and copied into the work, which runs
// on the unit's thread. For an audited change, dropped is the tag plus the setting names, so
// RunOnUnit can log a dropped line when the actor left before the work ran.
void ChangeCore::SendAdmitted(const Actor &actor, const UnitRef &unit, const QList<NamedValue> &wanted,
                              const QJsonObject &tag, bool audited, Reply reply)
{
    const std::optional<SettingsSnapshot> golden = unit.worker->Golden();
    const QList<CapConfig> configured = caps ? caps() : QList<CapConfig>();
    const bool byCap = actor.kind == Actor::Kind::Cap;
    QJsonObject dropped;
    if (audited) {
        QStringList names;
        for (const NamedValue &change : wanted)
            names << change.setting.Name();
        dropped = tag;
        dropped.insert(QStringLiteral("setting"), names.join(QStringLiteral(", ")));
    }
    // Filled on the unit's thread and read by the finish after the queued return.
    auto sent = std::make_shared<QList<ChangeResult>>();
    RunOnUnit(unit, actor, [sent, wanted, golden, configured, name = unit.name, byCap](CommandLayer &commands) {
        // The cap in force when the change reaches the unit, not when it was asked: one
        // that waited in the queue across a cap's beginning is held to it.
        const std::optional<CapInForce> cap = CapOn(OpenCaps(configured, QDateTime::currentDateTime()), name);
        *sent = SendChanges(commands, wanted, golden ? &*golden : nullptr, cap, byCap);
    }, [this, sent, actor, unit, tag, audited, reply, byCap](bool ran, const WhyNot &whyNot) {
        if (!ran)
            return reply(409, whyNot.Json());
        QJsonArray results;
        for (const ChangeResult &r : std::as_const(*sent)) {
            // Only writes that succeeded are noted on the worker, so a failed one leaves its
            // record of the setting as it was.
            if (r.outcome == CommandOutcome::Done)
                unit.worker->Noted(r.setting.Name(), r.applied);
            QJsonObject entry{{QStringLiteral("setting"), r.setting.Name()},
                              {QStringLiteral("new"), r.applied},
                              {QStringLiteral("shown"), r.setting.Shown(r.applied)},
                              {QStringLiteral("result"), CommandCode(r.outcome)}};
            if (r.old)
                entry.insert(QStringLiteral("old"), *r.old);
            // The cap's name goes under cap when the cap itself made the change, and under capped
            // when another actor's change was held down by it.
            if (!r.cap.isEmpty() && (byCap || r.capped))
                entry.insert(byCap ? QStringLiteral("cap") : QStringLiteral("capped"), r.cap);
            if (audited) {
                // Each audit line is the result entry with the request's tag laid over it.
                QJsonObject line = entry;
                for (auto it = tag.begin(); it != tag.end(); ++it)
                    line.insert(it.key(), it.value());
                AuditResult(actor, unit.name, line);
            }
            results.append(entry);
        }
        reply(200, {{QStringLiteral("results"), results}});
    }, dropped);
}

// A changing action first writes its intent and stops if that fails. The result is kept in a
// shared optional between the two threads, and done receives it only when the work ran; otherwise
// refuse answers 409 with the reason.
template <typename Result>
void ChangeCore::Run(const Actor &actor, Action action, const UnitRef &unit, std::function<Result(CommandLayer &)> work,
                     Done<Result> done, const Reply &refuse, bool quiet)
{
    if (Changes(action) && !WriteIntent(actor, unit, {ActionName(action)}, refuse))
        return;
    // Written on the unit's thread before the queued finish reads it on this one.
    auto result = std::make_shared<std::optional<Result>>();
    RunOnUnit(unit, actor, [result, work](CommandLayer &commands) { *result = work(commands); },
              [result, done, refuse](bool ran, const WhyNot &whyNot) {
                  if (!ran)
                      return refuse(409, whyNot.Json());
                  done(**result);
              },
              Changes(action) ? QJsonObject{{QStringLiteral("setting"), ActionName(action)}} : QJsonObject(), quiet);
}

void ChangeCore::Read(const Actor &actor, Action action, const QString &name, const QList<AnySetting> &wanted,
                      Done<ReadValues> done, Reply refuse, bool quiet)
{
    if (const std::optional<UnitRef> unit = Admit(actor, action, name, refuse))
        Run<ReadValues>(actor, action, *unit, [wanted](CommandLayer &commands) { return ReadSettings(commands, wanted); },
                        std::move(done), refuse, quiet);
}

void ChangeCore::ReadVolumes(const Actor &actor, const QString &name, const QList<NamedValue> &volumes,
                             Done<VolumesRead> done, Reply refuse)
{
    if (const std::optional<UnitRef> unit = Admit(actor, Action::ReadSettings, name, refuse))
        Run<VolumesRead>(actor, Action::ReadSettings, *unit,
                         [volumes](CommandLayer &commands) { return ReadVolumesAndMaxima(commands, volumes); },
                         std::move(done), refuse);
}

void ChangeCore::Backup(const Actor &actor, const QString &name, Done<TransferResult> done, Reply refuse)
{
    const std::optional<UnitRef> unit = Admit(actor, Action::Backup, name, refuse);
    if (!unit)
        return;
    // ReadWholeUnit gets the worker's stopping flag, so a whole read can end when the worker is
    // stopping.
    const std::atomic<bool> *stop = &unit->worker->Stopping();
    Run<TransferResult>(actor, Action::Backup, *unit,
                        [stop](CommandLayer &commands) { return ReadWholeUnit(commands, stop); }, std::move(done), refuse);
}

// before is read on the unit's thread as the work starts, so it is what the worker held just
// before this restore, after any earlier queued work. The finish audits one summary line, then a
// line per changed setting only when both the earlier and the new whole image are known, and emits
// Restored whenever the transfer left a whole image.
void ChangeCore::Restore(const Actor &actor, const QString &name, const SettingsSnapshot &settings,
                         Done<TransferResult> done, Reply refuse)
{
    const std::optional<UnitRef> unit = Admit(actor, Action::Restore, name, refuse);
    if (!unit)
        return;
    UnitWorker *worker = unit->worker;
    // What the unit held before, to say what the restore changed (unknown before its first whole read).
    auto before = std::make_shared<std::optional<SettingsSnapshot>>();
    Run<TransferResult>(actor, Action::Restore, *unit, [settings, worker, before](CommandLayer &commands) {
        *before = worker->HeldNow();
        TransferResult t = RestoreUnit(commands, settings, &worker->Stopping());
        HoldOrReread(*worker, t);
        return t;
    }, [this, actor, unit = *unit, done, before](const TransferResult &t) {
        RereadLive(unit);
        AuditResult(actor, unit.name, {{QStringLiteral("setting"), QStringLiteral("restore")},
                                       {QStringLiteral("result"), RestoreWord(t)},
                                       {QStringLiteral("differences"), int(t.differences.size())}});
        if (const std::optional<SettingsSnapshot> held = t.Held()) {
            if (*before)
                AuditRestored(actor, unit.name, CompareSettings(*held, **before));
            emit Restored(unit.name, *held);
        }
        done(t);
    }, refuse);
}

// When the worker holds no whole image yet, the unit is read whole first, and a read that does not
// complete ends the restore with its outcome and empty lists. A complete restore's image becomes
// what the worker holds; any other outcome makes it reread the unit whole.
void ChangeCore::RestoreTo(const Actor &actor, const QString &name, const SettingsSnapshot &target,
                           std::function<bool(const NamedSetting &)> among, Done<MomentRestore> done, Reply refuse)
{
    const std::optional<UnitRef> unit = Admit(actor, Action::Restore, name, refuse);
    if (!unit)
        return;
    UnitWorker *worker = unit->worker;
    Run<MomentRestore>(actor, Action::Restore, *unit, [target, among, worker](CommandLayer &commands) {
        std::optional<SettingsSnapshot> held = worker->HeldNow();
        if (!held) {
            const TransferResult read = ReadWholeUnit(commands, &worker->Stopping());
            if (!read.Held())
                return MomentRestore{read.outcome, {}, {}, {}};
            held = read.held;
        }
        MomentRestore r = RestoreDifferences(commands, target, *held, among);
        if (r.outcome == TransferOutcome::Complete)
            worker->Holds(r.held);
        else
            worker->RereadWhole();
        return r;
    }, [this, actor, unit = *unit, done](const MomentRestore &r) {
        AuditRestored(actor, unit.name, r.sent, r.unlike);
        RereadLive(unit);
        // A moment the room already held is no new image of it.
        if (r.outcome == TransferOutcome::Complete && !r.sent.isEmpty())
            emit Restored(unit.name, r.held);
        done(r);
    }, refuse);
}

// For each changed setting, a matching entry in unlike means the unit read back something else:
// its second value is logged as new with result differs. Otherwise the sent value first is logged
// with ok, and old is always the changed entry's second. A setting sent as 20 over 10 but read
// back as 18 logs old 10, new 18, differs.
void ChangeCore::AuditRestored(const Actor &actor, const QString &unit, const QList<SettingDifference> &changed,
                               const QList<SettingDifference> &unlike)
{
    for (const SettingDifference &d : changed) {
        const auto readBack = std::find_if(unlike.begin(), unlike.end(),
                                           [&](const SettingDifference &u) { return u.setting == d.setting; });
        const quint8 value = readBack == unlike.end() ? d.first : readBack->second;
        AuditResult(actor, unit, {{QStringLiteral("setting"), d.setting->Name()},
                                  {QStringLiteral("old"), d.second},
                                  {QStringLiteral("new"), value},
                                  {QStringLiteral("shown"), d.setting->Shown(value)},
                                  {QStringLiteral("result"), readBack == unlike.end() ? QStringLiteral("ok")
                                                                                      : QStringLiteral("differs")}});
    }
}

// Answers NoApprovedFile itself when the unit has no approved file, so callers only return.
std::optional<SettingsSnapshot> ChangeCore::Approved(const UnitRef &unit, const Reply &refuse) const
{
    const std::optional<SettingsSnapshot> golden = unit.worker->Golden();
    if (!golden)
        Refuse(refuse, ErrorCode::NoApprovedFile, {unit.name});
    return golden;
}

void ChangeCore::Verify(const Actor &actor, const QString &name, Done<TransferResult> done, Reply refuse)
{
    const std::optional<UnitRef> unit = Admit(actor, Action::Verify, name, refuse);
    // A refused Admit has already answered, so both failures just return.
    const std::optional<SettingsSnapshot> golden = unit ? Approved(*unit, refuse) : std::nullopt;
    if (!golden)
        return;
    UnitWorker *worker = unit->worker;
    const DriftCheck drift(config.staffSettings);
    // Unlike Repair, a verify that stops short leaves the worker's image untouched instead of
    // asking for a reread.
    Run<TransferResult>(actor, Action::Verify, *unit, [golden, drift, worker](CommandLayer &commands) {
        TransferResult t = VerifyUnit(commands, *golden, drift, &worker->Stopping());
        if (t.outcome == TransferOutcome::Complete)
            worker->Holds(t.held);
        return t;
    }, std::move(done), refuse);
}

void ChangeCore::Repair(const Actor &actor, const QString &name, Done<TransferResult> done, Reply refuse)
{
    const std::optional<UnitRef> unit = Admit(actor, Action::Repair, name, refuse);
    const std::optional<SettingsSnapshot> golden = unit ? Approved(*unit, refuse) : std::nullopt;
    if (!golden)
        return;
    UnitWorker *worker = unit->worker;
    const DriftCheck drift(config.staffSettings);
    Run<TransferResult>(actor, Action::Repair, *unit, [golden, drift, worker](CommandLayer &commands) {
        TransferResult t = RepairUnit(commands, *golden, drift, &worker->Stopping());
        HoldOrReread(*worker, t);
        return t;
    }, [this, actor, unit = *unit, done](const TransferResult &t) {
        // Each difference is logged with second as old and first as new; the live settings are
        // reread only after a complete repair.
        if (t.outcome == TransferOutcome::Complete) {
            for (const SettingDifference &d : t.differences)
                AuditResult(actor, unit.name, {{QStringLiteral("setting"), d.setting->Name()},
                                               {QStringLiteral("old"), d.second},
                                               {QStringLiteral("new"), d.first},
                                               {QStringLiteral("result"), QStringLiteral("repaired")}});
            RereadLive(unit);
        }
        done(t);
    }, refuse);
}

// The request's tag is laid over the standard fields and may replace them. When the log refuses
// the line, only a cap goes on; every other actor is answered AuditUnwritable with the log's
// fault, and the work is not queued.
bool ChangeCore::WriteIntent(const Actor &actor, const UnitRef &unit, const QStringList &what, const Reply &reply,
                             const QJsonObject &tag)
{
    QJsonObject entry{{QStringLiteral("user"), actor.name},
                      {QStringLiteral("address"), actor.address},
                      {QStringLiteral("unit"), unit.name},
                      {QStringLiteral("setting"), what.join(QStringLiteral(", "))},
                      {QStringLiteral("result"), QStringLiteral("asked")}};
    for (auto it = tag.begin(); it != tag.end(); ++it)
        entry.insert(it.key(), it.value());
    MarkKey(actor, entry);
    if (audit.Append(entry))
        return true;
    // A cap only ever lowers: holding a room to its quiet hours outweighs a line the log
    // could not take, which is said on standard error, counted and raised as an alert.
    if (actor.kind == Actor::Kind::Cap)
        return true;
    Refuse(reply, ErrorCode::AuditUnwritable, {audit.Fault()});
    return false;
}

// The line is announced through Changed and ChangedBy even when the log could not take it.
void ChangeCore::AuditResult(const Actor &actor, const QString &unit, QJsonObject entry)
{
    entry.insert(QStringLiteral("user"), actor.name);
    entry.insert(QStringLiteral("address"), actor.address);
    entry.insert(QStringLiteral("unit"), unit);
    MarkKey(actor, entry);
    audit.Append(entry);
    emit Changed(unit, entry);
    emit ChangedBy(actor, unit, entry);
}

// Admit's refusals are discarded, and a refused intent or a unit that did not run only rereads the
// live settings. On the unit's thread the differences are checked again, so only those still
// drifted are written; nothing is audited when none remain.
void ChangeCore::Enforce(const QString &name, const QList<SettingDifference> &differences)
{
    QStringList names;
    for (const SettingDifference &d : differences)
        names << d.setting->Name();
    const std::optional<UnitRef> unit = Admit(ServiceActor, Action::Enforce, name, [](int, const QJsonObject &) {});
    if (!unit)
        return;
    // Refused or not run, the drift stays and shows.
    const Reply refused = [this, unit = *unit](int, const QJsonObject &) { RereadLive(unit); };
    if (!WriteIntent(ServiceActor, *unit, names, refused))
        return;
    auto written = std::make_shared<bool>(false);
    auto still = std::make_shared<QList<SettingDifference>>();
    RunOnUnit(*unit, ServiceActor, [written, still, differences](CommandLayer &commands) {
        *still = DriftCheck::StillDrifted(commands, differences);
        *written = DriftCheck::Enforce(commands, *still);
    }, [this, unit = *unit, still, written, refused](bool ran, const WhyNot &whyNot) {
        if (!ran)
            return refused(409, whyNot.Json());
        if (!still->isEmpty())
            Enforced(unit, *still, *written);
    });
}

// New values are noted on the worker only when the write succeeded; otherwise each setting is
// logged as lost and the live settings are reread.
void ChangeCore::Enforced(const UnitRef &unit, const QList<SettingDifference> &differences, bool written)
{
    for (const SettingDifference &d : differences) {
        if (written)
            unit.worker->Noted(d.setting->Name(), d.first);
        AuditResult(ServiceActor, unit.name, {{QStringLiteral("setting"), d.setting->Name()},
                                              {QStringLiteral("old"), d.second},
                                              {QStringLiteral("new"), d.first},
                                              {QStringLiteral("result"), written ? QStringLiteral("enforced") : QStringLiteral("lost")}});
    }
    emit DriftRepaired(unit.name, differences, written);
    if (!written)
        RereadLive(unit);
}

void ChangeCore::RereadLive(const UnitRef &unit)
{
    unit.worker->RereadLive();
}

// An offline unit is answered at once without queueing. Otherwise the finish waits in waiting
// under a new id, and the worker's job reports back through a queued call to this thread. There
// take removes the callback, so it runs at most once. A job the worker does not queue is answered
// as busy.
void ChangeCore::RunOnUnit(const UnitRef &unit, const Actor &actor, std::function<void(CommandLayer &)> work,
                           std::function<void(bool, const WhyNot &)> finish, const QJsonObject &dropped, bool quiet)
{
    const QString name = unit.name;
    const UnitState state = units.State(name);
    if (state.link == UnitState::Link::Offline)
        return finish(false, {ErrorCode::UnitOffline, {name, state.error}});
    const quint64 id = ++lastId;
    waiting.insert(id, finish);
    // The unit's thread sees only the id; whoever waits stays on this thread.
    const bool queued = unit.worker->Submit([this, id, name, work, actor, dropped](CommandLayer *commands) {
        // A null command layer means the job never ran on the unit.
        if (commands)
            work(*commands);
        const bool ran = commands != nullptr;
        // Whether the actor had left is read on the unit's thread, and only when the job did not
        // run.
        const bool left = !ran && actor.left && *actor.left;
        QMetaObject::invokeMethod(this, [this, id, name, ran, actor, dropped, left] {
            const auto finish = waiting.take(id);
            if (!finish)
                return;
            // A change that never ran because its actor left is logged as dropped, with the fields
            // the caller put in dropped.
            if (left && !dropped.isEmpty()) {
                QJsonObject entry = dropped;
                entry.insert(QStringLiteral("result"), QStringLiteral("dropped"));
                entry.insert(QStringLiteral("user"), actor.name);
                entry.insert(QStringLiteral("address"), actor.address);
                entry.insert(QStringLiteral("unit"), name);
                audit.Append(entry);
            }
            // Every job that comes back is counted, as done or offline.
            metrics.Command(name, ran ? QStringLiteral("done") : QStringLiteral("offline"));
            finish(ran, {ErrorCode::UnitOffline, {name, units.State(name).error}});
        }, Qt::QueuedConnection);
    }, actor.name, actor.left, quiet);
    if (!queued) {
        waiting.remove(id);
        finish(false, {ErrorCode::UnitBusy, {name}});
    }
}
