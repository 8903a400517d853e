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
    // Volumes that moved to other than the core last set: someone at the panel. A read
    // that raced the core's own change sees the value the core set, and is no change.
    void VolumesSeen(const QString &unit, const UnitState &held, const UnitState &read);

    std::array<int, 3> &Volumes(const QString &unit);

    HistoryStore &store;
    QHash<QString, std::array<int, 3>> lastSet;  // as last set or seen; -1: neither yet
};

// The row an audited result makes, when it changed the unit, but for who or what changed it.
std::optional<HistoryRow> ChangeRow(const QString &unit, const QJsonObject &entry);
// The row an audited result makes, when it changed the unit.
std::optional<HistoryRow> RowOf(const Actor &actor, const QString &unit, const QJsonObject &entry);
