/*
 * Runs each of the core's unit operations as plain command exchanges on a CommandLayer and packs
 * what came back into typed results. Single-setting sends and reads go one exchange at a time and
 * stop after the first Lost outcome, so a result list can be shorter than what was asked.
 * Whole-unit work hands off to the bulk transfer and drift helpers, then adds comparisons to the
 * snapshot they return. The word functions turn outcomes into the text that callers report.
 */
#include "UnitJobs.h"

#include "Drift.h"
#include "OutcomeWords.h"
#include "SettingCommand.h"

namespace {

// The old value is read first, and only for a readable setting. A limit of -1 means the cap leaves
// this setting alone. For example, asked 200 with a limit of 150 sends 150; with onlyLower and an
// old value of 120, it sends 120.
ChangeResult Send(CommandLayer &commands, const NamedValue &change, const SettingsSnapshot *golden,
                  const std::optional<CapInForce> &cap, bool onlyLower)
{
    ChangeResult r;
    r.setting = change.setting;
    quint8 old = 0;
    if (change.setting.Readable() && GetSetting(commands, change.setting, old) == CommandOutcome::Done)
        r.old = old;
    const int limit = cap ? cap->Limit(change.setting) : -1;
    quint8 value = limit >= 0 ? std::min(change.value, quint8(limit)) : change.value;
    // A volume turned down since the cap read it stays down.
    if (onlyLower && r.old)
        value = std::min(value, *r.old);
    const SetResult set = SetSetting(commands, change.setting, value, golden);
    r.outcome = set.outcome;
    r.applied = set.applied;
    // Capped means the sent value was below what was asked and the unit applied exactly that
    // value, outside a cap's own change. With 200 asked and 150 sent and applied, capped is true;
    // if the unit applied anything else, capped stays false.
    r.capped = value < change.value && set.applied == value && !onlyLower;
    if (cap)
        r.cap = cap->name;
    return r;
}

} // namespace

QList<ChangeResult> SendChanges(CommandLayer &commands, const QList<NamedValue> &wanted, const SettingsSnapshot *golden,
                                const std::optional<CapInForce> &cap, bool onlyLower)
{
    QList<ChangeResult> done;
    for (const NamedValue &change : wanted) {
        done.append(Send(commands, change, golden, cap, onlyLower));
        // Lost ends the loop, so no later setting is tried. Any setting past this one gets no
        // entry.
        if (done.last().outcome == CommandOutcome::Lost)
            break;
    }
    return done;
}

ReadValues ReadSettings(CommandLayer &commands, const QList<AnySetting> &wanted)
{
    ReadValues read;
    for (const AnySetting &setting : wanted) {
        quint8 value = 0;
        read.append({GetSetting(commands, setting, value), value});
        if (read.last().first == CommandOutcome::Lost)
            break;
    }
    return read;
}

bool ReadWhole(const ReadValues &read, int count)
{
    // The loop breaks just after appending a Lost, so a full-length list has no Lost before its
    // last entry. Checking that the last entry is Done rules out a Lost on the final setting; an
    // empty list with count 0 counts as whole.
    return read.size() == count && (read.isEmpty() || read.last().first == CommandOutcome::Done);
}

VolumesRead ReadVolumesAndMaxima(CommandLayer &commands, const QList<NamedValue> &volumes)
{
    VolumesRead held;
    for (const NamedValue &v : volumes) {
        const quint8 channel = quint8(v.setting.live->Channel());
        // Each volume takes two exchanges that share ReplyBuffer, so the level is copied out
        // before the maximum overwrites it. A pair is appended only when both were answered.
        if (!SendSetting(commands, GetOp, ParamBlock::ChannelVolume, 0, channel, 0))
            break;
        const int volume = commands.ReplyBuffer[0];
        if (!SendSetting(commands, GetOp, ParamBlock::ChannelMaximum, 0, channel, 0))
            break;
        held.append({volume, commands.ReplyBuffer[0]});
    }
    return held;
}

TransferResult ReadWholeUnit(CommandLayer &commands, const std::atomic<bool> *stop)
{
    TransferResult t;
    t.outcome = ReadAllFromDevice(commands, t.held, stop).outcome;
    return t;
}

TransferResult RestoreUnit(CommandLayer &commands, const SettingsSnapshot &settings, const std::atomic<bool> *stop)
{
    const VerifiedUpload upload = UploadAndVerify(commands, settings, stop);
    TransferResult t;
    // A failed upload reports its own outcome; otherwise the read-back's outcome stands.
    t.outcome = upload.upload == TransferOutcome::Complete ? upload.read.outcome : upload.upload;
    t.held = upload.held;
    t.differences = upload.differences;
    return t;
}

TransferResult VerifyUnit(CommandLayer &commands, const SettingsSnapshot &golden, const DriftCheck &drift,
                          const std::atomic<bool> *stop)
{
    TransferResult t = ReadWholeUnit(commands, stop);
    t.differences = drift.Differences(golden, t.held);
    return t;
}

TransferResult RepairUnit(CommandLayer &commands, const SettingsSnapshot &golden, const DriftCheck &drift,
                          const std::atomic<bool> *stop)
{
    TransferResult t = VerifyUnit(commands, golden, drift, stop);
    // Write-back runs only after a complete read, and a failed write turns the outcome to Lost.
    // MarkRepaired is applied to held in every case.
    if (t.outcome == TransferOutcome::Complete && !DriftCheck::Enforce(commands, t.differences))
        t.outcome = TransferOutcome::Lost;
    DriftCheck::MarkRepaired(t.held, t.differences);
    return t;
}

MomentRestore RestoreDifferences(CommandLayer &commands, const SettingsSnapshot &target, SettingsSnapshot held,
                                 const std::function<bool(const NamedSetting &)> &among)
{
    MomentRestore r;
    // held is taken by value so each read-back value can be stored in it.
    for (const SettingDifference &d : CompareSettings(target, held))
        if (among(*d.setting))
            r.sent << d;
    // Starting at Lost makes every early return report Lost. Only a full pass sets Complete and
    // hands back held.
    r.outcome = TransferOutcome::Lost;
    if (!DriftCheck::Enforce(commands, r.sent))
        return r;
    for (const SettingDifference &d : std::as_const(r.sent)) {
        quint8 value = 0;
        if (GetSetting(commands, AnySetting{d.setting, nullptr}, value) != CommandOutcome::Done)
            return r;
        d.setting->SetValue(held, value);
        // A read-back that differs from what was sent is kept; for example, sending 10 and reading
        // 8 gives {10, 8}.
        if (value != d.first)
            r.unlike << SettingDifference{d.setting, d.first, value};
    }
    r.outcome = TransferOutcome::Complete;
    r.held = held;
    return r;
}

QString TransferWord(TransferOutcome outcome)
{
    return outcome == TransferOutcome::NotConnected ? QStringLiteral("offline") : TransferCode(outcome);
}

QString RestoreWord(const TransferResult &t)
{
    // Complete with no differences gives ok, and complete with some gives differs.
    return t.outcome != TransferOutcome::Complete ? TransferWord(t.outcome)
        : t.differences.isEmpty()                  ? QStringLiteral("ok")
                                                   : QStringLiteral("differs");
}
