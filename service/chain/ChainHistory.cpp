/*
 * Makes a history row from a venue's audit message only when it describes a change of a setting
 * the editor can show, with values 0 to 255, and turns the spans of settings between two moments
 * into the diff JSON, with each value's shown text.
 */
#include "ChainHistory.h"

#include "HistoryRecorder.h"
#include "LiveSettings.h"
#include "NamedSettings.h"

#include <QJsonArray>

namespace {

// Values are cast to quint8 before Shown, so anything outside 0 to 255 is refused first.
bool Byte(int value)
{
    return value >= 0 && value <= 255;
}

// As the editor shows it; nothing for a setting there is not.
std::optional<QString> Shown(const QString &setting, int value)
{
    // Named settings are looked up before live ones.
    if (const NamedSetting *named = FindNamedSetting(setting))
        return named->Shown(quint8(value));
    if (const LiveSetting *live = FindLiveSetting(setting))
        return live->Shown(quint8(value));
    return std::nullopt;
}

} // namespace

std::optional<HistoryRow> VenueRow(const QString &venue, const QString &unit, const QJsonObject &entry)
{
    std::optional<HistoryRow> row = ChangeRow(unit, entry);
    // old may be absent; only a present old value must be a byte.
    if (!row || !Byte(row->value) || (row->old && !Byte(*row->old)) || !Shown(row->setting, row->value))
        return std::nullopt;
    row->venue = venue;
    // The venue's time is taken only if it parses and is not later than the row's: a venue saying
    // 10:05 for a row at 10:03 keeps 10:03.
    const QDateTime said = QDateTime::fromString(entry.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    // A venue's clock ahead of ours would put its rows beyond thinning and on top of every page.
    if (said.isValid() && said <= row->time)
        row->time = said;
    row->kind = entry.value(QStringLiteral("kind")).toString(QStringLiteral("person"));
    // Without kind the entry counts as a person; a head-office entry takes its actor from
    // headOffice, every other kind from user.
    row->actor = entry.value(row->kind == QLatin1String("head-office") ? QStringLiteral("headOffice") : QStringLiteral("user"))
                     .toString();
    row->role = entry.value(QStringLiteral("role")).toString();
    return row;
}

QJsonObject DiffJson(const QDateTime &from, const QDateTime &to, const QList<SettingSpan> &spans)
{
    QJsonArray differences;
    for (const SettingSpan &span : spans) {
        // A span with no first value never equals its last, so a setting first set within the
        // range is reported with from null.
        if (span.first == span.last)
            continue;
        QJsonObject difference{{QStringLiteral("setting"), span.setting},
                               {QStringLiteral("block"), span.setting.section(QLatin1Char(' '), 0, 0)},
                               {QStringLiteral("from"), QJsonValue::Null},
                               {QStringLiteral("to"), span.last},
                               {QStringLiteral("fromText"), QJsonValue::Null},
                               {QStringLiteral("toText"), Shown(span.setting, span.last).value_or(QString())}};
        if (span.first) {
            difference.insert(QStringLiteral("from"), *span.first);
            difference.insert(QStringLiteral("fromText"), Shown(span.setting, *span.first).value_or(QString()));
        }
        differences.append(difference);
    }
    return {{QStringLiteral("from"), LocalWithOffset(from)},
            {QStringLiteral("to"), LocalWithOffset(to)},
            {QStringLiteral("differences"), differences}};
}
