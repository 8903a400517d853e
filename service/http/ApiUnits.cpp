// The routes under /api/v1/units/NAME: settings by name, backup, restore, verify.

#include "Api.h"

#include "CommandFrame.h"
#include "OutcomeWords.h"
#include "SettingsFile.h"
#include "UnitCommands.h"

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

// The two key names label the two sides of each difference: "sent"/"unit" for a restore and
// "approved"/"unit" for a verify.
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

// A settings file's bytes, back.
SettingsFileRead ReadSettingsBytes(const QByteArray &bytes)
{
    // ReadSettingsFile takes a path, so the upload is written into a temporary directory that is
    // removed when the function returns. A failed or short write returns a default-constructed
    // result.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("upload.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    // The file is closed so that its bytes reach disk before it is read back.
    file.close();
    return ReadSettingsFile(path);
}

} // namespace

QByteArray SettingsFileBytes(const SettingsSnapshot &settings)
{
    // The snapshot goes through a temporary file because WriteSettingsFile writes to a path. The
    // result is an empty array if writing or reopening the file fails.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unit.txt"));
    QFile file(path);
    return WriteSettingsFile(path, settings, false) && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Api::GetSettings(Call &call, const Actor &who, const QString &unit)
{
    QList<AnySetting> wanted;
    // Every "name" query item counts, so a repeated name is read twice. The first unknown or
    // unreadable name refuses the whole request and is named in the error.
    for (const QString &name : FormQuery(call.request).allQueryItemValues(QStringLiteral("name"), QUrl::FullyDecoded)) {
        const AnySetting setting = FindAnySetting(name);
        if (!setting)
            return call.answer->Error(ErrorCode::NoSuchSetting, {name});
        if (!setting.Readable())
            return call.answer->Error(ErrorCode::SettingUnreadable, {setting.Name()});
        wanted.append(setting);
    }
    // From 1 to 256 settings may be asked for at once.
    if (wanted.isEmpty() || wanted.size() > 256)
        return call.answer->Error(ErrorCode::SettingsCount);
    const Answer answer = call.answer;
    // The lambda holds copies of the answer and of the wanted list, so it can still use them after
    // GetSettings returns.
    core.Read(who, Action::ReadSettings, unit, wanted, [answer, wanted](const ReadValues &read) {
        // If the unit returns fewer values than were asked for, the read counts as lost.
        if (!ReadWhole(read, int(wanted.size())))
            return answer->Error(ErrorCode::UnitStoppedAnswering, {CommandFailureText(CommandOutcome::Lost)});
        QJsonArray settings;
        // Values come back in the same order as wanted, and the second member of each pair is the
        // raw value.
        for (int i = 0; i < wanted.size(); ++i)
            settings.append(QJsonObject{{QStringLiteral("name"), wanted[i].Name()},
                                        {QStringLiteral("value"), read[i].second},
                                        {QStringLiteral("shown"), wanted[i].Shown(read[i].second)}});
        answer->Json(200, {{QStringLiteral("settings"), settings}});
    }, Replier(answer));
}

void Api::SetSettings(Call &call, const Actor &who, const QString &unit)
{
    // A body that is not a JSON object yields an empty object, so Change gets no named values.
    core.Change(who, unit, NamedValues(QJsonDocument::fromJson(call.request.body()).object()), Replier(call.answer));
}

void Api::Backup(Call &call, const Actor &who, const QString &unit)
{
    const Answer answer = call.answer;
    // The unit name is captured so it can become the download's filename.
    core.Backup(who, unit, [answer, unit](const TransferResult &t) {
        if (t.outcome != TransferOutcome::Complete)
            return answer->Error(ErrorCode::ReadIncomplete, {TransferWord(t.outcome)});
        // For example, unit "hall" is sent as the attachment "hall.txt".
        answer->Bytes(200, SettingsFileBytes(t.held), QByteArrayLiteral("text/plain"),
                      {{"Content-Disposition", "attachment; filename=\"" + unit.toUtf8() + ".txt\""}});
    }, Replier(answer));
}

void Api::Restore(Call &call, const Actor &who, const QString &unit)
{
    // A "time" query item switches to restoring from a moment, and the body is then ignored.
    if (FormQuery(call.request).hasQueryItem(QStringLiteral("time")))
        return RestoreMoment(call, who, unit);
    const SettingsFileRead file = ReadSettingsBytes(call.request.body());
    // Outcomes are checked in order: a missing key is named, a wrong model names the expected
    // model, and any other outcome except Read is reported as not a settings file.
    if (file.outcome == SettingsFileRead::Outcome::Incomplete)
        return call.answer->Error(ErrorCode::FileIncomplete, {QString::fromLatin1(file.missingKey)});
    if (file.outcome == SettingsFileRead::Outcome::WrongModel)
        return call.answer->Error(ErrorCode::FileWrongModel, {QLatin1String(ModelName)});
    if (file.outcome != SettingsFileRead::Outcome::Read)
        return call.answer->Error(ErrorCode::NotASettingsFile);
    const Answer answer = call.answer;
    core.Restore(who, unit, file.settings, [answer](const TransferResult &t) {
        const QString word = RestoreWord(t);
        QJsonObject body{{QStringLiteral("result"), word},
                         {QStringLiteral("differences"), DifferencesJson(t.differences, "sent", "unit")}};
        if (t.outcome == TransferOutcome::Complete)
            return answer->Json(200, body);
        // The differences found so far go with the error.
        const QJsonObject error = ErrorJson(ErrorCode::RestoreIncomplete, {word});
        // The error's fields are copied into the body, overwriting any key with the same name, so
        // result, differences and error arrive in one object.
        for (auto it = error.begin(); it != error.end(); ++it)
            body.insert(it.key(), it.value());
        // The HTTP status comes from the error code.
        answer->Json(ErrorStatus(ErrorCode::RestoreIncomplete), body);
    }, Replier(answer));
}

void Api::Verify(Call &call, const Actor &who, const QString &unit)
{
    const Answer answer = call.answer;
    core.Verify(who, unit, [answer](const TransferResult &t) {
        if (t.outcome != TransferOutcome::Complete)
            return answer->Error(ErrorCode::ReadIncomplete, {TransferWord(t.outcome)});
        answer->Json(200, {{QStringLiteral("differences"), DifferencesJson(t.differences, "approved", "unit")}});
    }, Replier(answer));
}

// The approved values of the drifted settings written back now, as enforce=true would.
void Api::Repair(Call &call, const Actor &who, const QString &unit)
{
    const Answer answer = call.answer;
    core.Repair(who, unit, [answer](const TransferResult &t) {
        if (t.outcome != TransferOutcome::Complete)
            return answer->Error(ErrorCode::RepairIncomplete, {TransferWord(t.outcome)});
        // The count reported is the number of differences in the result.
        answer->Json(200, {{QStringLiteral("repaired"), int(t.differences.size())}});
    }, Replier(answer));
}
