#pragma once

#include "ChangeCore.h"
#include "RoomSession.h"
#include "ReloadableConfig.h"
#include "RoomSessionFile.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

class SceneRecall;
class UnitFleet;
struct ServiceConfig;

// Each room's session: opened by staff, a key or the broker, which recalls its scene;
// closed by them or by its until, which recalls the room's close-scene once the room is
// online. warn-minutes before until the volumes step down by warn-steps. What the service
// does by itself it does as the actor "session" (kind schedule). Sessions are kept in the
// state folder and survive a restart, a pending until with them.
class RoomSessions : public QObject
{
    Q_OBJECT

public:
    RoomSessions(const ServiceConfig &config, const ReloadableConfigStore &reloadable, SceneRecall &recall, ChangeCore &core,
                 UnitFleet &units, QObject *parent = nullptr);

    // The sessions kept before a restart, shown on their rooms; a damaged file is why and none.
    bool Load(QString *error);
    void Start();

    // A session request's JSON body for room, from any way in: reply gets
    // {"session": {...}, "scene": outcome} or why not.
    void Ask(const Actor &actor, const QString &room, const QJsonObject &body, const ChangeCore::Reply &reply);

signals:
    void Changed(const QString &room, const RoomSession &session);

private:
    void Open(const Actor &actor, const QString &room, const QDateTime &until, const QString &scene, const QString &party,
              const ChangeCore::Reply &reply);
    void Close(const Actor &actor, const QString &room, const ChangeCore::Reply &reply);
    // The close-scene recalled when the room is online; idle once it holds.
    void Reset(const Actor &actor, const QString &room, const ChangeCore::Reply &reply);
    void Warn(const QString &room);
    void Tick();
    void Set(const QString &room, const RoomSession &session);
    void Audit(const Actor &actor, const QString &room, const QString &result, const RoomSession &session);
    bool Online(const QString &room) const;
    const SessionKeys &KeysOf(const QString &room) const;

    const ServiceConfig &config;
    const ReloadableConfigStore &reloadable;
    SceneRecall &recall;
    ChangeCore &core;
    UnitFleet &units;
    const QString path;
    RoomSessionTable sessions;
    QSet<QString> resetting;              // rooms whose close-scene is on its way
    QHash<QString, QDateTime> retryAfter; // a close-scene that failed is tried again after it
    QTimer ticker;
};
