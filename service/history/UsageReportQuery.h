#pragma once

#include "UsageReport.h"

#include <QSqlDatabase>

class RoomEventTable;

// The report over the history's change rows and room events, read on its connection.
UsageReport ReadUsageReport(const QSqlDatabase &db, const RoomEventTable &events, const ReportAsk &ask);
