#pragma once

#include "HistoryStore.h"

#include <QHash>
#include <QObject>
#include <array>

struct Actor;
struct UnitState;
class ChangeCore;
class UnitFleet;

// What the core changed, and what a unit's own panel changed, as history rows.
class HistoryRecorder : public QObject
{
    Q_OBJECT

public:
    HistoryRecorder(HistoryStore &store, ChangeCore &core, UnitFleet &fleet, QObject *parent = nullptr);

private:
    void Changed(const Actor &actor, const QString &unit, const QJsonObject &entry);
    // Volumes that moved from those the unit's worker held: someone at the panel. A read that
    // raced the core's own change, before the worker noted it, sees the value the core set,
    // and is no change.
    void VolumesSeen(const QString &unit, const UnitState &held, const UnitState &read);

    std::array<int, 3> &Unnoted(const QString &unit);

    HistoryStore &store;
    QHash<QString, std::array<int, 3>> unnoted;  // what the core set since the last read; -1: nothing
};

// The row an audited result makes, when it changed the unit, but for who or what changed it.
std::optional<HistoryRow> ChangeRow(const QString &unit, const QJsonObject &entry);
// The row an audited result makes, when it changed the unit.
std::optional<HistoryRow> RowOf(const Actor &actor, const QString &unit, const QJsonObject &entry);
