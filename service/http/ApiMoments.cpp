// A room's settings at a moment, two moments compared, back to a moment, and its snapshots.

#include "Api.h"

#include "HistoryStore.h"
#include "OutcomeWords.h"
#include "UnitCommands.h"
#include "UnitFleet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace {

// Only ISO 8601 text, with or without milliseconds, counts as a moment. Any other text gives
// nullopt, so callers can go on to treat it as a snapshot's name.
std::optional<QDateTime> ReadMoment(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? std::optional(time) : std::nullopt;
}

QJsonObject DifferenceJson(const SettingDifference &d)
{
    return {{QStringLiteral("setting"), d.setting->Name()},
            {QStringLiteral("block"), d.setting->BlockName()},
            {QStringLiteral("from"), d.first},
            {QStringLiteral("to"), d.second},
            {QStringLiteral("fromText"), d.setting->Shown(d.first)},
            {QStringLiteral("toText"), d.setting->Shown(d.second)}};
}

} // namespace

// The key's value is tried in turn as "now", then as a moment, then as a snapshot's name. Each
// failure has already answered an error, so a caller that gets nullopt must answer nothing more.
std::optional<SettingsSnapshot> Api::SettingsAt(Call &call, const QString &unit, const QString &key)
{
    const QString asked = FormQuery(call.request).queryItemValue(key, QUrl::FullyDecoded);
    std::optional<SettingsSnapshot> settings;
    if (asked.isEmpty()) {
        call.answer->Error(ErrorCode::MomentExpected, {key});
    } else if (asked == QLatin1String("now")) {
        // HeldNow gives nothing while the unit's settings have not been read.
        if (!(settings = units.Worker(unit)->HeldNow()))
            call.answer->Error(ErrorCode::SettingsNotRead, {unit});
    } else if (const std::optional<QDateTime> time = ReadMoment(asked)) {
        // Text that reads as a moment is never looked up as a snapshot name, even when no settings
        // are stored for that moment.
        if (!(settings = history ? history->At(unit, *time) : std::nullopt))
            call.answer->Error(ErrorCode::NoMoment, {unit, asked});
    } else if (const std::optional<Snapshot> named = history ? history->Latest(unit, asked) : std::nullopt) {
        settings = named->settings;
    } else {
        call.answer->Error(ErrorCode::NoSuchSnapshot, {unit, asked});
    }
    return settings;
}

void Api::UnitAt(Call &call, const Actor &, const QString &unit)
{
    // SettingsAt would also accept "now" or a snapshot's name, so the time is first checked to be
    // a moment.
    if (!ReadMoment(FormQuery(call.request).queryItemValue(QStringLiteral("time"), QUrl::FullyDecoded)))
        return call.answer->Error(ErrorCode::MomentExpected, {QStringLiteral("time")});
    if (const std::optional<SettingsSnapshot> settings = SettingsAt(call, unit, QStringLiteral("time")))
        call.answer->Bytes(200, SettingsFileBytes(*settings), QByteArrayLiteral("text/plain"),
                           {{"Content-Disposition", "attachment; filename=\"" + unit.toUtf8() + ".txt\""}});
}

void Api::UnitDiff(Call &call, const Actor &, const QString &unit)
{
    const std::optional<SettingsSnapshot> from = SettingsAt(call, unit, QStringLiteral("from"));
    // "to" is read only when "from" succeeded. This way at most one error is answered, and
    // whichever failed has already answered.
    const std::optional<SettingsSnapshot> to = from ? SettingsAt(call, unit, QStringLiteral("to")) : std::nullopt;
    if (!to)
        return;
    QJsonArray differences;
    for (const SettingDifference &d : CompareSettings(*from, *to))
        differences.append(DifferenceJson(d));
    const QUrlQuery query = FormQuery(call.request);
    // The echoed values are the raw query text, such as from=now and to=a snapshot's name, not the
    // resolved times.
    call.answer->Json(200, {{QStringLiteral("from"), query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded)},
                            {QStringLiteral("to"), query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded)},
                            {QStringLiteral("differences"), differences}});
}

void Api::RestoreMoment(Call &call, const Actor &who, const QString &unit)
{
    const QUrlQuery query = FormQuery(call.request);
    const std::optional<QDateTime> time = ReadMoment(query.queryItemValue(QStringLiteral("time"), QUrl::FullyDecoded));
    if (!time)
        return call.answer->Error(ErrorCode::MomentExpected, {QStringLiteral("time")});
    const QString block = query.queryItemValue(QStringLiteral("block"), QUrl::FullyDecoded);
    const QString setting = query.queryItemValue(QStringLiteral("setting"), QUrl::FullyDecoded);
    const NamedSetting *only = setting.isEmpty() ? nullptr : FindNamedSetting(setting);
    const bool anyInBlock = std::any_of(AllNamedSettings().begin(), AllNamedSettings().end(), [&](const NamedSetting &s) {
        return s.BlockName().compare(block, Qt::CaseInsensitive) == 0;
    });
    // Unknown names are refused before any history is read. The error names the setting whenever
    // one was given, even when it is the block that matched nothing.
    if ((!setting.isEmpty() && !only) || (!block.isEmpty() && !anyInBlock))
        return call.answer->Error(ErrorCode::NoSuchSetting, {setting.isEmpty() ? block : setting});
    const std::optional<SettingsSnapshot> target = history ? history->At(unit, *time) : std::nullopt;
    if (!target)
        return call.answer->Error(ErrorCode::NoMoment, {unit, time->toString(Qt::ISODate)});
    // Both filters narrow together. For example, setting=X with block=Y sends X only if it lies in
    // block Y. With neither given, every setting may be sent.
    const auto among = [only, block](const NamedSetting &s) {
        return (!only || &s == only) && (block.isEmpty() || s.BlockName().compare(block, Qt::CaseInsensitive) == 0);
    };
    // The shared answer is copied into the callback, because the reply may come after this call
    // has returned.
    const Answer answer = call.answer;
    core.RestoreTo(who, unit, *target, among, [answer, time](const MomentRestore &r) {
        if (r.outcome != TransferOutcome::Complete)
            return answer->Error(ErrorCode::RestoreIncomplete, {TransferWord(r.outcome)});
        QJsonArray sent;
        for (const SettingDifference &d : r.sent)
            sent.append(d.setting->Name());
        // The result is "differs" when the outcome lists any unlike settings, and "ok" otherwise.
        // "sent" names each setting that was sent.
        answer->Json(200, {{QStringLiteral("result"), r.unlike.isEmpty() ? QStringLiteral("ok") : QStringLiteral("differs")},
                           {QStringLiteral("time"), LocalWithOffset(*time)},
                           {QStringLiteral("sent"), sent}});
    }, Replier(answer));
}

void Api::ListSnapshots(Call &call, const Actor &, const QString &unit)
{
    QJsonArray list;
    // Without a history store the list is empty, not an error.
    for (const Snapshot &s : history ? history->Snapshots(unit) : QList<Snapshot>())
        list.append(s.Json());
    call.answer->Json(200, {{QStringLiteral("snapshots"), list}});
}

void Api::TakeSnapshot(Call &call, const Actor &, const QString &unit)
{
    const QString name = QJsonDocument::fromJson(call.request.body()).object().value(QStringLiteral("name")).toString();
    // Names such as "now" or text that reads as a moment are refused. SettingsAt would read them
    // that way, so the snapshot could never be asked for by name.
    if (name.trimmed().isEmpty() || name == QLatin1String("now") || ReadMoment(name))
        return call.answer->Error(ErrorCode::SnapshotNameExpected);
    const std::optional<SettingsSnapshot> held = units.Worker(unit)->HeldNow();
    if (!held)
        return call.answer->Error(ErrorCode::SettingsNotRead, {unit});
    const Snapshot taken{QDateTime::currentDateTime(), unit, name.trimmed(), QStringLiteral("named"), true, *held};
    // Without a history store the snapshot is still answered but is not kept.
    if (history)
        history->Keep(taken);
    call.answer->Json(200, taken.Json());
}
