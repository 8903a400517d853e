#pragma once

#include "HistoryRow.h"

#include <QJsonObject>
#include <optional>

// The row a venue's audit message makes at the head office, when it says a setting of one of
// its rooms changed: the venue's word, kept only when it names a setting there is, with values
// a setting can hold.
std::optional<HistoryRow> VenueRow(const QString &venue, const QString &unit, const QJsonObject &entry);

// {"from", "to", "differences": [{"setting", "block", "from", "to", "fromText", "toText"}]}: the
// settings that changed between two moments and are not back where they were.
QJsonObject DiffJson(const QDateTime &from, const QDateTime &to, const QList<SettingSpan> &spans);
