#pragma once

#include "HistoryRow.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

struct AlertsConfig;
struct ReloadableConfig;

// The morning digest as it is said: a mail's subject and body, and the JSON the webhook
// and MQTT take.
struct DigestMessage
{
    QString subject, body;
    QJsonObject json;
};

// A night's tally worded in the venue's language: one line per room, in the configuration's
// order, its changes by actor, the most first; caps and scenes by their local names.
class DigestText
{
public:
    DigestText(const AlertsConfig &alerts, const QStringList &rooms, const ReloadableConfig &names);

    DigestMessage Say(const QList<HistoryTally> &tally, const QDateTime &since, const QDateTime &until) const;

private:
    QString RoomLine(const QString &room, const QList<HistoryTally> &rows) const;
    QString ByWhom(const HistoryTally &row) const;
    QString CauseName(const HistoryTally &row) const;

    const AlertsConfig &alerts;
    const QStringList &rooms;
    const ReloadableConfig &names;
    const bool chinese;
};
