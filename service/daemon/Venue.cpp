/*
 * Builds every part of the running service once, in member order, and wires them in the
 * constructor. Start brings them up in a fixed sequence: files and keys, then the listener, broker
 * and head office, then signal handling, then the timed parts, and only then tells systemd it is
 * ready. A failing step returns false with error set and status 2, or 3 when the port cannot be
 * bound. The destructor saves sessions only when Start reached its end.
 */
#include "Venue.h"

#include "BoundedServer.h"
#include "Readiness.h"
#include "Reload.h"
#include "SignalCallback.h"
#include "Tls.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <utility>

// Members are built in their declaration order, and each part here is handed only members declared
// above it, which already exist.
Venue::Venue(const QString &configPath, const ServiceConfig &config, ReloadableConfig reloadable)
    : configPath(configPath), config(config),
      sessions(QDir(config.state).filePath(QStringLiteral("sessions.json"))), fleet(config, metrics),
      core(config, audit, fleet, metrics), history(config.HistoryFile()), recorder(history, core, fleet),
      snapshots(history, core, fleet, config),
      roomEvents(history, fleet),
      store(std::move(reloadable)), caps(store.Current().caps, core, fleet),
      api(config, accounts, sessions, audit, fleet, metrics, core), alerts(config, fleet, core, audit),
      recall(store, core, fleet), schedule(store, recall, audit), digest(config, history, store, alerts),
      rooms(config, store, recall, core, fleet)
{
    // Core holds a lambda rather than a list, so each call returns whatever caps holds at that
    // moment, also after a reload.
    core.LimitBy([this] { return caps.Configured(); });
    // Both receivers hang on the same Replaced signal: caps takes the new list and the API
    // refreshes its scenes.
    QObject::connect(&store, &ReloadableConfigStore::Replaced, &caps, [this] { caps.Replace(store.Current().caps); });
    QObject::connect(&store, &ReloadableConfigStore::Replaced, &api, &Api::ScenesChanged);
    api.ShowAlerts(alerts.List());
    api.Attach(recall, schedule);
    api.AttachRooms(rooms);
    api.ShowHistory(history);
    api.ShowCaps(caps);
    api.ShowDigest(digest);
}

Venue::~Venue()
{
    // A venue that never served keeps the sessions file as it found it.
    if (serving)
        sessions.Save();
}

bool Venue::Start(QString *error, int *status)
{
    *status = 2;
    // The TLS files are read first but fail the start only when a certificate is configured; with
    // none, the listener serves without TLS.
    const std::optional<QSslConfiguration> tls = TlsFromFiles(config, error);
    // The first load that fails stops the chain with its own error and status 2.
    if (!accounts.Load(config.accounts, error) || !api.LoadKeys(error) || !audit.Open(config.audit, error) || !history.Open(error)
        || (!config.tlsCertificate.isEmpty() && !tls))
        return false;
    snapshots.Start();
    // Unreadable sessions or room states do not stop the service: it starts with none, or with
    // every room idle.
    if (!sessions.Load(accounts, error))
        std::fprintf(stderr, "quorind: %s; starting with no sessions\n", qPrintable(*error));
    if (!rooms.Load(error))
        std::fprintf(stderr, "quorind: %s; starting with every room idle\n", qPrintable(*error));
    // Loaded room sessions are recorded as kept before Changed is connected, so the recorder sees
    // each loaded state once as kept and later ones as changes.
    for (const QString &room : fleet.Names())
        roomEvents.SessionKept(room, fleet.State(room).session);
    QObject::connect(&rooms, &RoomSessions::Changed, &roomEvents, &RoomEventRecorder::SessionChanged);
    if (!alerts.Start(error))
        return false;
    BoundedServer::Bounds bounds;
    // The config gives seconds and the server takes milliseconds: 10 s becomes 10000 ms.
    bounds.headMs = config.headSeconds * 1000;
    bounds.bodyMs = config.bodySeconds * 1000;
    bounds.idleMs = config.idleSeconds * 1000;
    auto *server = new BoundedServer(bounds, tls, &api);
    if (!server->listen(config.listenAddress, config.listenPort)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(config.listenAddress.toString()).arg(config.listenPort).arg(server->errorString());
        *status = 3;
        return false;
    }
    api.bind(server);
    if (config.mqtt.enabled) {
        bridge = std::make_unique<MqttBridge>(config.mqtt, fleet, core);
        bridge->Attach(recall, store);
        bridge->AttachRooms(rooms);
        if (!bridge->Start(error))
            return false;
        alerts.Watch(*bridge);
    }
    if (config.chain.enabled && !StartHeadOffice(error))
        return false;
    ShutDownOnSignal();
    ReloadOnHangup(configPath, fleet.Names(), store, audit, &api);
    fleet.Start();
    caps.Start();
    schedule.Start();
    digest.Start();
    rooms.Start();
    // Set only here, so a start that fails at any step leaves the sessions file untouched on
    // destruction.
    serving = true;
    const QString listening = QStringLiteral("%1 units, listening on %2:%3")
                                  .arg(fleet.Names().size()).arg(config.listenAddress.toString()).arg(server->serverPort());
    std::fprintf(stderr, "quorind: %s\n", qPrintable(listening));
    TellReady(listening);
    return true;
}

bool Venue::StartHeadOffice(QString *error)
{
    headOffice = std::make_unique<ChainApi>(config.chain, audit, history);
    if (!headOffice->Start(error))
        return false;
    api.HeadOffice(headOffice->Routes());
    QObject::connect(headOffice.get(), &ChainApi::UnitChanged, &api, &Api::Announce);
    return true;
}

void Venue::ShutDownOnSignal()
{
    OnSignals({SIGTERM, SIGINT}, &api, [this, leaving = false]() mutable {
        // A second SIGTERM or SIGINT during shutdown does nothing.
        if (std::exchange(leaving, true))
            return;
        TellStopping();
        api.ShutDown();
        fleet.Stop();
        QElapsedTimer clock;
        clock.start();
        auto *poll = new QTimer(&api);
        // A job's result still on its way is audited before the service leaves.
        QObject::connect(poll, &QTimer::timeout, &api, [this, clock] {
            // Checked every 50 ms: the loop quits once the fleet is idle and the API waits on
            // nothing, or after 8000 ms whatever is still running.
            if ((fleet.Idle() && !api.Waiting()) || clock.elapsed() > 8000)
                QCoreApplication::quit();
        });
        poll->start(50);
    });
}
