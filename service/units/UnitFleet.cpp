/*
 * Builds one UnitWorker and one QThread for each configured unit, in the config's order, and keeps
 * each unit's latest state on the fleet's own thread. Caps and room sessions are known only here:
 * they are laid over every state a worker reports before it is stored and re-emitted. Start moves
 * each worker onto its thread. The destructor stops new jobs and has each running worker delete
 * itself on its own thread before that thread quits.
 */
#include "UnitFleet.h"

UnitFleet::UnitFleet(const ServiceConfig &config, Metrics &metrics, QObject *parent) : QObject(parent)
{
    // Registering UnitState lets it travel through queued signals between threads.
    qRegisterMetaType<UnitState>();
    // Built once from the staff list and handed to every worker.
    const DriftCheck drift(config.staffSettings);
    for (const UnitConfig &unit : config.units) {
        names << unit.name;
        workers.push_back(std::make_unique<UnitWorker>(unit, drift, config.driftMinutes, config.watchSeconds, metrics));
        threads.push_back(std::make_unique<QThread>());
        UnitState first;
        first.since = QDateTime::currentDateTimeUtc();
        first.error = QStringLiteral("not connected yet");
        states.insert(unit.name, first);
        // Once Start has moved the worker, this runs through the event queue on the fleet's
        // thread. The worker knows nothing of cap or session, so the stored ones are kept.
        connect(workers.back().get(), &UnitWorker::StateChanged, this, [this](const QString &name, UnitState state) {
            state.cap = states[name].cap;
            state.session = states[name].session;
            states[name] = state;
            emit StateChanged(name, state);
        });
        connect(workers.back().get(), &UnitWorker::VolumesSeen, this, &UnitFleet::VolumesSeen);
    }
}

UnitFleet::~UnitFleet()
{
    Stop();
    for (std::size_t i = 0; i < threads.size(); ++i) {
        // Threads never started, when Start was not called, are skipped; their workers go with the
        // unique_ptr on this thread.
        if (!threads[i]->isRunning())
            continue;
        // The worker's link objects belong to its thread and go with it, closing its port.
        // (Released apart from the call: its arguments may be taken in any order.)
        UnitWorker *worker = workers[i].release();
        // Blocking makes sure DeleteWhenIdle has run before the thread is told to quit.
        QMetaObject::invokeMethod(worker, [worker] { worker->DeleteWhenIdle(); }, Qt::BlockingQueuedConnection);
        threads[i]->quit();
        threads[i]->wait();
    }
}

void UnitFleet::Start()
{
    for (std::size_t i = 0; i < workers.size(); ++i) {
        // The move must come before start, and UnitWorker::Start is queued so that it runs on the
        // new thread.
        workers[i]->moveToThread(threads[i].get());
        threads[i]->setObjectName(workers[i]->Name());
        threads[i]->start();
        QMetaObject::invokeMethod(workers[i].get(), &UnitWorker::Start, Qt::QueuedConnection);
    }
}

void UnitFleet::ShowCap(const QString &name, const std::optional<CapInForce> &cap)
{
    // An unknown name inserts a default state.
    states[name].cap = cap;
    emit StateChanged(name, states[name]);
}

void UnitFleet::ShowSession(const QString &name, const RoomSession &session)
{
    states[name].session = session;
    emit StateChanged(name, states[name]);
}

UnitWorker *UnitFleet::Worker(const QString &name) const
{
    for (const auto &worker : workers)
        if (worker && worker->Name() == name)
            return worker.get();
    return nullptr;
}

void UnitFleet::Stop()
{
    for (const auto &worker : workers)
        if (worker)
            worker->Stop();
}

bool UnitFleet::Idle() const
{
    for (const auto &worker : workers)
        if (worker && !worker->Idle())
            return false;
    return true;
}
