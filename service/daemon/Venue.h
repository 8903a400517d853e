#pragma once

#include "Accounts.h"
#include "Alerts.h"
#include "Api.h"
#include "AuditLog.h"
#include "CapKeeper.h"
#include "ChainApi.h"
#include "ChangeCore.h"
#include "Digest.h"
#include "HistoryRecorder.h"
#include "HistoryStore.h"
#include "SnapshotKeeper.h"
#include "RoomEventRecorder.h"
#include "ReloadableConfig.h"
#include "RoomSessions.h"
#include "Metrics.h"
#include "MqttBridge.h"
#include "SceneRecall.h"
#include "Scheduler.h"
#include "ServiceConfig.h"
#include "Sessions.h"
#include "UnitFleet.h"

#include <memory>

// A running quorind: each part built once, in the order they use each other, and handed
// what it uses. A head office is a venue whose API answers for the chain's rooms.
class Venue
{
public:
    Venue(const QString &configPath, const ServiceConfig &config, ReloadableConfig reloadable);
    ~Venue();

    // The files opened, the port listened on, the broker and the head office joined, the
    // units connected; false with why and the exit status when it cannot serve.
    bool Start(QString *error, int *status);

private:
    // On SIGTERM or SIGINT: no new command starts, a transfer ends after its frame, and
    // the service leaves within 10 s whatever a unit does.
    void ShutDownOnSignal();
    bool StartHeadOffice(QString *error);

    const QString configPath;
    const ServiceConfig &config;
    Accounts accounts;
    AuditLog audit;
    Metrics metrics;
    Sessions sessions;
    UnitFleet fleet;
    ChangeCore core;
    HistoryStore history;
    HistoryRecorder recorder;
    SnapshotKeeper snapshots;
    RoomEventRecorder roomEvents;
    ReloadableConfigStore store;
    CapKeeper caps;
    Api api;
    Alerts alerts;
    SceneRecall recall;
    Scheduler schedule;
    Digest digest;
    RoomSessions rooms;
    std::unique_ptr<MqttBridge> bridge;
    std::unique_ptr<ChainApi> headOffice;
    bool serving = false;
};
