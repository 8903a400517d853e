#pragma once

#include "BulkTransfer.h"
#include "Caps.h"
#include "CommandLayer.h"
#include "NamedSettings.h"
#include "NamedValue.h"
#include "UnitCommands.h"

#include <QList>
#include <atomic>
#include <functional>
#include <optional>

class DriftCheck;

// The work each of the core's operations does on a unit's thread, and its typed result.
// Nothing here audits or announces: the core does, on the service's thread.

// One setting sent as the unit takes it.
struct ChangeResult
{
    AnySetting setting;
    CommandOutcome outcome = CommandOutcome::Lost;
    quint8 applied = 0;
    std::optional<quint8> old;
    bool capped = false;  // the cap in force, not the power-on maximum, held it lower
    QString cap;          // the cap in force when it was sent
};

// Sends wanted in order, each held to the power-on maximum and then to cap; a cap's own
// change (onlyLower) only ever lowers. Stops at the first setting the unit did not answer.
QList<ChangeResult> SendChanges(CommandLayer &commands, const QList<NamedValue> &wanted, const SettingsSnapshot *golden,
                                const std::optional<CapInForce> &cap, bool onlyLower);

// Each setting read back, stopping at the first the unit did not answer.
using ReadValues = QList<std::pair<CommandOutcome, quint8>>;
ReadValues ReadSettings(CommandLayer &commands, const QList<AnySetting> &wanted);
// Whether read holds an answered value for each of count settings.
bool ReadWhole(const ReadValues &read, int count);

// Each volume's level and power-on maximum, stopping at the first the unit did not answer.
using VolumesRead = QList<std::pair<int, int>>;
VolumesRead ReadVolumesAndMaxima(CommandLayer &commands, const QList<NamedValue> &volumes);

// A whole-unit read, upload or repair, and what the unit holds after it.
struct TransferResult
{
    TransferOutcome outcome = TransferOutcome::NotConnected;
    SettingsSnapshot held;
    QList<SettingDifference> differences;

    // What the unit holds, when the transfer read it all.
    std::optional<SettingsSnapshot> Held() const
    {
        return outcome == TransferOutcome::Complete ? std::optional(held) : std::nullopt;
    }
};
TransferResult ReadWholeUnit(CommandLayer &commands, const std::atomic<bool> *stop);
// differences: first what was sent, second what the unit holds.
TransferResult RestoreUnit(CommandLayer &commands, const SettingsSnapshot &settings, const std::atomic<bool> *stop);
// differences: first the approved value, second the unit's.
TransferResult VerifyUnit(CommandLayer &commands, const SettingsSnapshot &golden, const DriftCheck &drift,
                          const std::atomic<bool> *stop);
// The drifted settings written back; differences as VerifyUnit's, held as after the repair.
TransferResult RepairUnit(CommandLayer &commands, const SettingsSnapshot &golden, const DriftCheck &drift,
                          const std::atomic<bool> *stop);

// A restore to a moment: only the settings that differ from what the unit holds sent, each read back.
struct MomentRestore
{
    TransferOutcome outcome = TransferOutcome::NotConnected;
    QList<SettingDifference> sent;  // first: what was sent, second: what the unit held before
    QList<SettingDifference> unlike;  // first: what was sent, second: what was read back
    SettingsSnapshot held;  // what the unit holds after, when complete
};
// held: what the unit holds now; only settings among are sent.
MomentRestore RestoreDifferences(CommandLayer &commands, const SettingsSnapshot &target, SettingsSnapshot held,
                                 const std::function<bool(const NamedSetting &)> &among);

// A transfer's outcome as the API and the audit log say it: offline where the link says not connected.
QString TransferWord(TransferOutcome outcome);
// A restore's outcome: ok, differs, or why it did not complete.
QString RestoreWord(const TransferResult &t);
