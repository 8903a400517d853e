#pragma once

#include "HistoryRow.h"

#include <QJsonObject>
#include <QUrlQuery>
#include <optional>

// A moment as ISO 8601, with or without its offset (then local): an invalid time when none is
// given, nothing when it cannot be read.
std::optional<QDateTime> MomentIn(const QUrlQuery &query, const QString &key);
// What ?since=&until=&setting=&actor=&before=&limit= ask; nothing when a moment cannot be read.
std::optional<HistoryQuery> HistoryAsked(const QUrlQuery &query);
// {"changes": [...], "before": the next page's}
QJsonObject HistoryPageJson(const HistoryPage &page);
