#pragma once

#include "SettingsSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

// A room's whole settings at one moment, as a backup gives them.
struct Snapshot
{
    QDateTime time;
    QString room;
    QString name;  // empty unless one was given
    QString reason;  // connect, restore, nightly, named, approved
    bool kept = false;  // never thinned
    SettingsSnapshot settings;

    QJsonObject Json() const;
};

// Settings as stored: every named setting's byte, in the settings file's order.
QByteArray SettingsBytes(const SettingsSnapshot &settings);
// Back; false when bytes are not as SettingsBytes gives them.
bool SettingsFromBytes(const QByteArray &bytes, SettingsSnapshot &settings);

// One stored snapshot as thinning sees it.
struct KeptMoment
{
    qint64 id = 0;
    QDateTime time;
    bool kept = false;
};

struct SnapshotRetention;
// Which of one room's snapshots thinning by age drops at now: all but the newest of each of
// the last retention.hourly hours, daily days and monthly months (local time), and those kept.
QList<qint64> Thinned(const QList<KeptMoment> &moments, const QDateTime &now, const SnapshotRetention &retention);
