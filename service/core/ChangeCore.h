#pragma once

#include "Caps.h"
#include "ErrorCodes.h"
#include "NamedSettings.h"
#include "NamedValue.h"
#include "Rights.h"
#include "UnitJobs.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <functional>
#include <optional>

class AuditLog;
class Metrics;
class UnitFleet;
struct ServiceConfig;

// Every change and every unit action, whichever way it comes in, takes this one path:
// the right checked, what is asked written to the audit log before anything is sent,
// the work queued on the unit, each result audited, noted by the unit's worker and
// announced. The ways in only read their input and word the outcome.
class UnitWorker;

// A unit named at a door, resolved once when admitted: the rest of the path carries it.
struct UnitRef
{
    QString name;
    UnitWorker *worker = nullptr;  // none for an action on the whole venue
};

class ChangeCore : public QObject
{
    Q_OBJECT

public:
    ChangeCore(const ServiceConfig &config, AuditLog &audit, UnitFleet &units, Metrics &metrics,
               QObject *parent = nullptr);

    // An outcome as status and body, the same for every way in.
    using Reply = std::function<void(int status, const QJsonObject &body)>;
    // An operation's typed result, once the unit ran it; a refusal or an unreachable unit goes to the Reply.
    template <typename Result>
    using Done = std::function<void(const Result &result)>;
    // Why work did not run: in English for scripts, and as a stable code for a page.
    struct WhyNot
    {
        ErrorCode code;
        QStringList args;
        QJsonObject Json() const { return ErrorJson(code, args); }
    };

    // Whether actor may do action on unit (none for an action on the whole venue); reply gets why not.
    // A way in asks first when the refusal must come before its input is read; every
    // operation below checks again all the same.
    std::optional<UnitRef> Admit(const Actor &actor, Action action, const QString &unit, const Reply &reply) const;

    // Sets settings of unit: every name, value and right is checked before anything is
    // sent; reply gets each one's result. tag's fields go on its audit lines (a head office's request).
    void Change(const Actor &actor, const QString &unit, const QList<NamedValue> &wanted, Reply reply,
                const QJsonObject &tag = {});
    // Reads settings of unit back (quietly, as a cap's or a scene's look does not show the unit busy).
    void Read(const Actor &actor, Action action, const QString &unit, const QList<AnySetting> &wanted,
              Done<ReadValues> done, Reply refuse, bool quiet = false);
    // The volumes' levels and power-on maxima, where a scene's fade starts.
    void ReadVolumes(const Actor &actor, const QString &unit, const QList<NamedValue> &volumes, Done<VolumesRead> done,
                     Reply refuse);
    // The whole unit read, as a backup.
    void Backup(const Actor &actor, const QString &unit, Done<TransferResult> done, Reply refuse);
    // settings uploaded and read back; the result audited and the unit's live settings read again.
    void Restore(const Actor &actor, const QString &unit, const SettingsSnapshot &settings, Done<TransferResult> done,
                 Reply refuse);
    // Back to target: only the settings among that differ from what the unit holds now
    // sent, read back, each audited and announced, as a restore.
    void RestoreTo(const Actor &actor, const QString &unit, const SettingsSnapshot &target,
                   std::function<bool(const NamedSetting &)> among, Done<MomentRestore> done, Reply refuse);
    // The unit compared with its approved file.
    void Verify(const Actor &actor, const QString &unit, Done<TransferResult> done, Reply refuse);
    // The drifted settings written back to the approved values, each audited.
    void Repair(const Actor &actor, const QString &unit, Done<TransferResult> done, Reply refuse);

    // The intent line of a whole that a way in admitted (a scene's recall): what actor
    // asks of unit, with tag's fields, written before anything is sent; when the log
    // cannot take it, reply gets 503.
    bool WriteIntent(const Actor &actor, const UnitRef &unit, const QStringList &what, const Reply &reply,
                     const QJsonObject &tag = {});
    // Settings of unit sent as Change sends them, once admitted and its intent written:
    // each result noted and, when audited, written with tag's fields. The steps of a
    // fade are not audited one by one: whoever runs it audits the whole.
    void SendAdmitted(const Actor &actor, const UnitRef &unit, const QList<NamedValue> &wanted, const QJsonObject &tag,
                      bool audited, Reply reply);
    // A result of what actor did to unit: written to the audit log and announced.
    void AuditResult(const Actor &actor, const QString &unit, QJsonObject entry);

    // Where the caps configured now are read: each change is held to those in force when it reaches the unit.
    using CapsSource = std::function<QList<CapConfig>()>;
    void LimitBy(CapsSource source) { caps = std::move(source); }

    // Work a unit still does: its results are audited and answered on arrival.
    bool Waiting() const { return !waiting.isEmpty(); }

signals:
    // A change was sent to a unit and audited: the audit entry.
    void Changed(const QString &unit, const QJsonObject &entry);
    // The same, with who or what made it, for the history.
    void ChangedBy(const Actor &actor, const QString &unit, const QJsonObject &entry);
    // A restore completed that changed the unit: what the unit holds after it.
    void Restored(const QString &unit, const SettingsSnapshot &held);
    // With enforce=true: the approved values written back, and whether the unit took them.
    void DriftRepaired(const QString &unit, const QList<SettingDifference> &differences, bool written);

private:
    // The approved values of differences written back to unit as the service itself, on
    // the path of any change; whatever stops it is tried again at the unit's next check.
    void Enforce(const QString &unit, const QList<SettingDifference> &differences);
    void Enforced(const UnitRef &unit, const QList<SettingDifference> &differences, bool written);
    // The unit's approved settings, or refuse told it has none.
    std::optional<SettingsSnapshot> Approved(const UnitRef &unit, const Reply &refuse) const;
    // Once admitted: its intent written when action changes the unit, then run.
    template <typename Result>
    void Run(const Actor &actor, Action action, const UnitRef &unit, std::function<Result(CommandLayer &)> work,
             Done<Result> done, const Reply &refuse, bool quiet = false);
    // work on unit's queue; finish on this thread with whether it ran. Work dropped because
    // who asked has gone gets dropped (when not empty) written as its intent's outcome.
    void RunOnUnit(const UnitRef &unit, const Actor &actor, std::function<void(CommandLayer &)> work,
                   std::function<void(bool ran, const WhyNot &whyNot)> finish, const QJsonObject &dropped = {},
                   bool quiet = false);
    // Each setting a restore changed, audited and announced: first the new value, second the old.
    void AuditRestored(const Actor &actor, const QString &unit, const QList<SettingDifference> &changed,
                       const QList<SettingDifference> &unlike = {});
    // The unit's settings read again and its drift counted again, as after a restore.
    void RereadLive(const UnitRef &unit);

    const ServiceConfig &config;
    AuditLog &audit;
    UnitFleet &units;
    Metrics &metrics;
    CapsSource caps;
    QHash<quint64, std::function<void(bool, const WhyNot &)>> waiting;
    quint64 lastId = 0;
};

// The settings and values of a JSON object, each a number or a text.
QList<NamedValue> NamedValues(const QJsonObject &object);
