#pragma once

#include "Accounts.h"
#include "Rights.h"

#include <QJsonObject>
#include <QString>

// Who or what made a change, as a history row and the venue's audit message name them.
// A head office's admin is named by the command the venue's MQTT bridge took from it.
struct ActorWords
{
    QString name;
    QString kind;  // person, key, schedule, cap, scene, mqtt, head-office, enforcement
    QString role;  // a person's or a key's
};

// entry: the audited result, whose scene or head office tags tell more than the actor does.
ActorWords WordsOf(const Actor &actor, const QJsonObject &entry);
