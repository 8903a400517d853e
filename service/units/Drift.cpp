/*
 * DriftCheck fixes its protected settings once: every named setting not in the staff list.
 * Differences compares two snapshots over those settings. The static helpers act on such a list:
 * StillDrifted rereads the unit, Enforce writes the approved values, and MarkRepaired updates a
 * held snapshot to match.
 */
#include "Drift.h"

#include "CommandLayer.h"
#include "SettingCommand.h"
#include "UnitCommands.h"

DriftCheck::DriftCheck(const QStringList &staff)
{
    // These are pointers into the list AllNamedSettings returns, so that list must outlive the
    // check.
    for (const NamedSetting &setting : AllNamedSettings())
        if (!staff.contains(setting.Name()))
            protectedSettings.append(&setting);
}

QList<SettingDifference> DriftCheck::Differences(const SettingsSnapshot &golden, const SettingsSnapshot &held) const
{
    QList<SettingDifference> found;
    for (const NamedSetting *setting : protectedSettings) {
        const quint8 approved = setting->Value(golden), now = setting->Value(held);
        if (approved != now)
            found.append({setting, approved, now});
    }
    return found;
}

QList<SettingDifference> DriftCheck::StillDrifted(CommandLayer &commands, const QList<SettingDifference> &differences)
{
    QList<SettingDifference> still;
    for (SettingDifference d : differences) {
        quint8 now = 0;
        // A failed read keeps the difference as it was, so it still counts as drift. A read equal
        // to the approved value drops it.
        if (GetSetting(commands, AnySetting{d.setting, nullptr}, now) == CommandOutcome::Done) {
            if (now == d.first)
                continue;
            d.second = now;
        }
        still.append(d);
    }
    return still;
}

bool DriftCheck::Enforce(CommandLayer &commands, const QList<SettingDifference> &differences)
{
    for (const SettingDifference &d : differences)
        if (!SendSetting(commands, UploadOp, d.setting->Block(), d.setting->Selector(), d.setting->Address(), d.first))
            return false;
    // The close of an upload, as after a restore.
    return differences.isEmpty() || commands.SendCommand(false, 0, UploadEndOp, 0, 0, 0, 0, false);
}

void DriftCheck::MarkRepaired(SettingsSnapshot &held, const QList<SettingDifference> &differences)
{
    for (const SettingDifference &d : differences)
        d.setting->SetValue(held, d.first);
}
