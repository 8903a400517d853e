// The routes under /api/v1/units/NAME: settings by name, backup, restore, verify.

#include "Api.h"

#include "BulkTransfer.h"
#include "CommandFrame.h"
#include "Drift.h"
#include "OutcomeWords.h"
#include "SettingsFile.h"
#include "UnitCommands.h"
#include "UnitFleet.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

QJsonObject Shown(const AnySetting &setting, quint8 raw)
{
    return {{QStringLiteral("raw"), raw}, {QStringLiteral("shown"), setting.Shown(raw)}};
}

QJsonArray DifferencesJson(const QList<SettingDifference> &differences, const char *first, const char *second)
{
    QJsonArray list;
    for (const SettingDifference &d : differences) {
        const AnySetting setting{d.setting, nullptr};
        list.append(QJsonObject{{QStringLiteral("setting"), d.setting->Name()},
                                {QLatin1String(first), Shown(setting, d.first)},
                                {QLatin1String(second), Shown(setting, d.second)}});
    }
    return list;
}

// A transfer's outcome in the API's words, which say offline where the core says not connected.
QString OutcomeWord(TransferOutcome outcome)
{
    return outcome == TransferOutcome::NotConnected ? QStringLiteral("offline") : TransferCode(outcome);
}

// A settings file's bytes as the tool's backup writes them, and back.
QByteArray SettingsFileBytes(const SettingsSnapshot &settings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unit.txt"));
    QFile file(path);
    return WriteSettingsFile(path, settings, false) && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

SettingsFileRead ReadSettingsBytes(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("upload.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    return ReadSettingsFile(path);
}

struct Transfer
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

} // namespace

void Api::GetSettings(Call &call, const Actor &who, const QString &unit)
{
    QList<AnySetting> wanted;
    for (const QString &name : FormQuery(call.request).allQueryItemValues(QStringLiteral("name"), QUrl::FullyDecoded)) {
        const AnySetting setting = FindAnySetting(name);
        if (!setting)
            return call.answer->Error(ErrorCode::NoSuchSetting, {name});
        if (!setting.Readable())
            return call.answer->Error(ErrorCode::SettingUnreadable, {setting.Name()});
        wanted.append(setting);
    }
    if (wanted.isEmpty() || wanted.size() > 256)
        return call.answer->Error(ErrorCode::SettingsCount);
    OnUnit(call.answer, who, Action::ReadSettings, unit, [wanted](CommandLayer &commands) {
        QList<std::pair<CommandOutcome, quint8>> read;
        for (const AnySetting &setting : wanted) {
            quint8 value = 0;
            read.append({GetSetting(commands, setting, value), value});
            if (read.last().first == CommandOutcome::Lost)
                break;
        }
        return std::any(read);
    }, [wanted](const Answer &answer, const std::any &result) {
        const auto read = std::any_cast<QList<std::pair<CommandOutcome, quint8>>>(result);
        if (read.size() < wanted.size() || read.last().first != CommandOutcome::Done)
            return answer->Error(ErrorCode::UnitStoppedAnswering, {CommandFailureText(CommandOutcome::Lost)});
        QJsonArray settings;
        for (int i = 0; i < wanted.size(); ++i)
            settings.append(QJsonObject{{QStringLiteral("name"), wanted[i].Name()},
                                        {QStringLiteral("value"), read[i].second},
                                        {QStringLiteral("shown"), wanted[i].Shown(read[i].second)}});
        answer->Json(200, {{QStringLiteral("settings"), settings}});
    });
}

void Api::SetSettings(Call &call, const Actor &who, const QString &unit)
{
    core.Change(who, unit, NamedValues(QJsonDocument::fromJson(call.request.body()).object()), Replier(call.answer));
}

void Api::Backup(Call &call, const Actor &who, const QString &unit)
{
    const std::atomic<bool> *stop = &units.Worker(unit)->Stopping();
    OnUnit(call.answer, who, Action::Backup, unit, [stop](CommandLayer &commands) {
        Transfer t;
        t.outcome = ReadAllFromDevice(commands, t.held, stop).outcome;
        return std::any(t);
    }, [unit](const Answer &answer, const std::any &result) {
        const auto t = std::any_cast<Transfer>(result);
        if (t.outcome != TransferOutcome::Complete)
            return answer->Error(ErrorCode::ReadIncomplete, {OutcomeWord(t.outcome)});
        answer->Bytes(200, SettingsFileBytes(t.held), QByteArrayLiteral("text/plain"),
                      {{"Content-Disposition", "attachment; filename=\"" + unit.toUtf8() + ".txt\""}});
    });
}

void Api::Restore(Call &call, const Actor &who, const QString &unit)
{
    const SettingsFileRead file = ReadSettingsBytes(call.request.body());
    if (file.outcome == SettingsFileRead::Outcome::Incomplete)
        return call.answer->Error(ErrorCode::FileIncomplete, {QString::fromLatin1(file.missingKey)});
    if (file.outcome == SettingsFileRead::Outcome::WrongModel)
        return call.answer->Error(ErrorCode::FileWrongModel, {QLatin1String(ModelName)});
    if (file.outcome != SettingsFileRead::Outcome::Read)
        return call.answer->Error(ErrorCode::NotASettingsFile);
    const std::atomic<bool> *stop = &units.Worker(unit)->Stopping();
    const SettingsSnapshot settings = file.settings;
    UnitWorker *worker = units.Worker(unit);
    OnUnit(call.answer, who, Action::Restore, unit, [settings, stop, worker](CommandLayer &commands) {
        const VerifiedUpload upload = UploadAndVerify(commands, settings, stop);
        Transfer t;
        t.outcome = upload.upload == TransferOutcome::Complete ? upload.read.outcome : upload.upload;
        t.held = upload.held;
        t.differences = upload.differences;
        worker->Held(t.Held());
        return std::any(t);
    }, [this, who, unit](const Answer &answer, const std::any &result) {
        const auto t = std::any_cast<Transfer>(result);
        const QString word = t.outcome != TransferOutcome::Complete ? OutcomeWord(t.outcome)
            : t.differences.isEmpty()                               ? QStringLiteral("ok")
                                                                    : QStringLiteral("differs");
        core.Recount(unit);
        core.Audited(who, unit, {{QStringLiteral("setting"), QStringLiteral("restore")},
                                 {QStringLiteral("result"), word},
                                 {QStringLiteral("differences"), int(t.differences.size())}});
        QJsonObject body{{QStringLiteral("result"), word},
                         {QStringLiteral("differences"), DifferencesJson(t.differences, "sent", "unit")}};
        if (t.outcome == TransferOutcome::Complete)
            return answer->Json(200, body);
        // The differences found so far go with the error.
        const QJsonObject error = ErrorJson(ErrorCode::RestoreIncomplete, {word});
        for (auto it = error.begin(); it != error.end(); ++it)
            body.insert(it.key(), it.value());
        answer->Json(ErrorStatus(ErrorCode::RestoreIncomplete), body);
    });
}

void Api::Verify(Call &call, const Actor &who, const QString &unit)
{
    const std::optional<SettingsSnapshot> golden = units.Worker(unit)->Golden();
    if (!golden)
        return call.answer->Error(ErrorCode::NoApprovedFile, {unit});
    const std::atomic<bool> *stop = &units.Worker(unit)->Stopping();
    const DriftCheck drift(config.staff);
    UnitWorker *worker = units.Worker(unit);
    OnUnit(call.answer, who, Action::Verify, unit, [stop, golden, drift, worker](CommandLayer &commands) {
        Transfer t;
        t.outcome = ReadAllFromDevice(commands, t.held, stop).outcome;
        t.differences = drift.Differences(*golden, t.held);
        if (t.outcome == TransferOutcome::Complete)
            worker->Held(t.held);
        return std::any(t);
    }, [](const Answer &answer, const std::any &result) {
        const auto t = std::any_cast<Transfer>(result);
        if (t.outcome != TransferOutcome::Complete)
            return answer->Error(ErrorCode::ReadIncomplete, {OutcomeWord(t.outcome)});
        answer->Json(200, {{QStringLiteral("differences"), DifferencesJson(t.differences, "approved", "unit")}});
    });
}

// The approved values of the drifted settings written back now, as enforce=true would.
void Api::Repair(Call &call, const Actor &who, const QString &unit)
{
    const std::optional<SettingsSnapshot> golden = units.Worker(unit)->Golden();
    if (!golden)
        return call.answer->Error(ErrorCode::NoApprovedFile, {unit});
    const std::atomic<bool> *stop = &units.Worker(unit)->Stopping();
    const DriftCheck drift(config.staff);
    UnitWorker *worker = units.Worker(unit);
    OnUnit(call.answer, who, Action::Repair, unit, [stop, golden, drift, worker](CommandLayer &commands) {
        Transfer t;
        t.outcome = ReadAllFromDevice(commands, t.held, stop).outcome;
        t.differences = drift.Differences(*golden, t.held);
        if (t.outcome == TransferOutcome::Complete && !DriftCheck::Enforce(commands, t.differences))
            t.outcome = TransferOutcome::Lost;
        DriftCheck::Apply(t.held, t.differences);
        worker->Held(t.Held());
        return std::any(t);
    }, [this, who, unit](const Answer &answer, const std::any &result) {
        const auto t = std::any_cast<Transfer>(result);
        if (t.outcome != TransferOutcome::Complete)
            return answer->Error(ErrorCode::RepairIncomplete, {OutcomeWord(t.outcome)});
        for (const SettingDifference &d : t.differences)
            core.Audited(who, unit, {{QStringLiteral("setting"), d.setting->Name()},
                                     {QStringLiteral("old"), d.second},
                                     {QStringLiteral("new"), d.first},
                                     {QStringLiteral("result"), QStringLiteral("repaired")}});
        core.Recount(unit);
        answer->Json(200, {{QStringLiteral("repaired"), int(t.differences.size())}});
    });
}
