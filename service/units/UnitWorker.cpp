/*
 * One unit's link and job queue, living on its own thread. Submit may be called from any thread:
 * it counts under a mutex and queues the job through the event loop. RunNext runs jobs one at a
 * time, chosen fairly by owner, and passes the CommandLayer, or nullptr when the job cannot reach
 * the unit. current is updated by link status, live reads and scene notices, then sent to the
 * metrics and StateChanged by Publish. held, the snapshot last read from the unit, is guarded by
 * heldGuard for HeldNow's callers and is compared with golden to count drift.
 */
#include "UnitWorker.h"

#include "BulkTransfer.h"
#include "CommandLayer.h"
#include "ConnectionManager.h"
#include "Metrics.h"
#include "OutcomeWords.h"
#include "ProgramState.h"
#include "RS232Port.h"
#include "LiveSettings.h"
#include "SettingCommand.h"
#include "SettingsFile.h"

UnitWorker::UnitWorker(const UnitConfig &config, const DriftCheck &drift, int driftMinutes, int watchSeconds,
                       Metrics &metrics)
    : config(config), drift(drift), driftMinutes(driftMinutes), watchSeconds(watchSeconds), metrics(metrics),
      driftTimer(this), watchTimer(this)
{
    // golden is set only when the file reads completely; without it there is no drift timer and no
    // drift count.
    if (!config.golden.isEmpty()) {
        const SettingsFileRead read = ReadSettingsFile(config.golden);
        if (read.outcome == SettingsFileRead::Outcome::Read)
            golden = read.settings;
    }
    current.since = QDateTime::currentDateTimeUtc();
    current.error = QStringLiteral("not connected yet");
}

UnitWorker::~UnitWorker() = default;

void UnitWorker::Start()
{
    // The link objects are made here rather than in the constructor, so that they are made on the
    // worker's thread.
    state = std::make_unique<ProgramState>();
    // A COMn entry names a device once, as the system counts them when the service starts.
    const int com = ComPortNumber(config.port);
    // When ComPortNumber gives 0, the configured name is the device. Otherwise the number is
    // looked up in the port list as it stands now.
    state->port.SetPortList(QStringList{com == 0 ? config.port : DeviceForPortNumber(QString::number(com), state->port.PortList())});
    commands = std::make_unique<CommandLayer>(*state);
    commands->SetPolling(false);
    connection = std::make_unique<ConnectionManager>(*state, *commands);
    commands->OnStatus = [this](LinkStatus status) { LinkStatusChanged(status); };
    commands->ReportLoss = [this] { Lost(); };
    commands->OnReplyTime = [this](qint64 microseconds, bool answered) {
        if (answered)
            metrics.ReplyTime(microseconds);
    };
    // Connecting sends nothing: the unit keeps what it holds; its live settings and its
    // drift are looked at.
    connection->SendEditorState = [this] {
        // Two separate queued jobs, submitted in this order and run after this callback has
        // returned: the live settings first, then the whole read.
        QMetaObject::invokeMethod(this, [this] { LookAtLiveSettings(false); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, [this] { ReadWhole(true); }, Qt::QueuedConnection);
    };
    // Minutes to milliseconds: 15 minutes gives 900,000 ms. The timer runs only when there is a
    // golden file.
    driftTimer.setInterval(driftMinutes * 60 * 1000);
    connect(&driftTimer, &QTimer::timeout, this, &UnitWorker::CheckDrift);
    if (golden)
        driftTimer.start();
    // A volume turned or a mute pressed at the unit's own panel is seen at the next read.
    watchTimer.setInterval(watchSeconds * 1000);
    connect(&watchTimer, &QTimer::timeout, this, [this] { LookAtLiveSettings(true); });
    watchTimer.start();
    connection->Start();
    Publish();
}

bool UnitWorker::Submit(Job job, const QString &owner, std::shared_ptr<std::atomic<bool>> left, bool quiet)
{
    {
        QMutexLocker lock(&counting);
        // Both caps are checked and counted on the caller's thread, so they hold before any queued
        // call runs. A refused job is not queued and gives false.
        if (pending >= MostWaiting || waitingBy.value(owner) >= MostWaitingPerOwner)
            return false;
        ++pending;
        ++waitingBy[owner];
    }
    QMetaObject::invokeMethod(this, [this, job = std::move(job), owner, left, quiet] {
        queue.append({job, owner, left, quiet});
        // RunNext returns at once if a job is already running.
        RunNext();
    }, Qt::QueuedConnection);
    return true;
}

// The first job of the owner served longest ago, so that nobody's many jobs keep another out.
UnitWorker::Queued UnitWorker::TakeNext()
{
    // value gives 0 for an owner not yet served, so a newcomer goes first; on a tie the earlier
    // job wins. For example, with A (served 5), B (never) and A queued, B is taken.
    qsizetype next = 0;
    for (qsizetype i = 1; i < queue.size(); ++i)
        if (lastServed.value(queue[i].owner) < lastServed.value(queue[next].owner))
            next = i;
    lastServed[queue[next].owner] = ++turn;
    if (lastServed.size() > 4 * MostWaiting)
        lastServed.removeIf([this](const auto &entry) { return entry.value() + 4 * MostWaiting < turn; });
    return queue.takeAt(next);
}

void UnitWorker::Done(const QString &owner)
{
    QMutexLocker lock(&counting);
    --pending;
    // An owner at zero is removed, so waitingBy holds only owners with waiting jobs.
    if (--waitingBy[owner] <= 0)
        waitingBy.remove(owner);
}

void UnitWorker::DeleteWhenIdle()
{
    // Deleting during a job would destroy the worker under the running job, so RunNext deletes it
    // once the job returns.
    if (running)
        deleteWhenDone = true;
    else
        delete this;
}

void UnitWorker::RunNext()
{
    // A job's waits run the event loop: jobs that come meanwhile wait their turn.
    if (running || queue.isEmpty())
        return;
    running = true;
    const Queued next = TakeNext();
    // The job gets nullptr when the link is down, the worker is stopping or the job's left flag is
    // set. It must handle that, and it is still counted Done.
    const bool online = commands->IsConnected && !stopping && !(next.left && *next.left);
    if (online && !next.quiet) {
        current.link = UnitState::Link::Busy;
        Publish();
    }
    next.job(online ? commands.get() : nullptr);
    Done(next.owner);
    running = false;
    if (deleteWhenDone) {
        // Nothing may touch a member after the delete.
        delete this;
        return;
    }
    // Only if the job left the link Busy: Lost or LinkStatusChanged may have set it Offline
    // meanwhile.
    if (current.link == UnitState::Link::Busy) {
        current.link = commands->IsConnected ? UnitState::Link::Online : UnitState::Link::Offline;
        Publish();
    }
    // Queued rather than called, so other events run between jobs and the stack does not grow.
    if (!queue.isEmpty())
        QMetaObject::invokeMethod(this, &UnitWorker::RunNext, Qt::QueuedConnection);
}

void UnitWorker::Publish()
{
    // Busy counts as up.
    metrics.UnitUp(config.name, current.link != UnitState::Link::Offline);
    // An unknown drift (negative) leaves the last reported value standing.
    if (current.drift >= 0)
        metrics.UnitDrift(config.name, current.drift);
    emit StateChanged(config.name, current);
}

void UnitWorker::LinkStatusChanged(LinkStatus status)
{
    if (status == LinkStatus::Connected) {
        // Only connections after the first count as reconnects.
        if (everConnected)
            metrics.Reconnected();
        everConnected = true;
        current.link = UnitState::Link::Online;
        current.model = ModelCode;
        current.since = QDateTime::currentDateTimeUtc();
        current.error.clear();
        Publish();
        return;
    }
    // The text comes from the open attempt when the model is wrong or the link was already
    // offline, as with repeated failed attempts. A link lost while online gives the Lost text.
    const QString why = status == LinkStatus::WrongModel || current.link == UnitState::Link::Offline
        ? OpenFailureText(connection->LastAttempt())
        : CommandFailureText(CommandOutcome::Lost);
    // Publishes only on a change. since keeps the moment the link first went offline, and repeated
    // failures with the same text publish nothing.
    if (current.link != UnitState::Link::Offline || current.error != why) {
        if (current.link != UnitState::Link::Offline)
            current.since = QDateTime::currentDateTimeUtc();
        current.link = UnitState::Link::Offline;
        current.error = why;
        current.model = connection->LastAttempt().model;
        Publish();
    }
}

// The jobs waiting can no longer reach the unit: each fails at once.
void UnitWorker::Lost()
{
    current.link = UnitState::Link::Offline;
    current.since = QDateTime::currentDateTimeUtc();
    current.error = CommandFailureText(CommandOutcome::Lost);
    Publish();
    // The queue is emptied before the jobs run, so a job that submits another does not get its own
    // new job failed in this loop.
    const QList<Queued> failed = std::exchange(queue, {});
    for (const Queued &queued : failed) {
        queued.job(nullptr);
        Done(queued.owner);
    }
}

// A quiet read, the watch's, shows nothing unless something moved: a page sees no busy unit
// every few seconds, and the broker no state message.
void UnitWorker::LookAtLiveSettings(bool quiet)
{
    Submit([this, quiet](CommandLayer *link) {
        if (!link)
            return;
        const auto get = [link](ParamBlock block, quint8 address, int &into) {
            if (!SendSetting(*link, GetOp, block, 0, address, 0))
                return false;
            // GetOp's answer is the first byte of the reply buffer.
            into = link->ReplyBuffer[0];
            return true;
        };
        UnitState read = current;
        for (quint8 c = 0; c < 3; ++c)
            if (!get(ParamBlock::ChannelVolume, c, read.volume[c]) || !get(ParamBlock::ChannelMaximum, c, read.maximum[c]))
                return;
        if (!get(ParamBlock::MuteSwitch, 0, read.mute))
            return;
        if (quiet && read.volume == current.volume && read.maximum == current.maximum && read.mute == current.mute)
            return;
        // Only the watch's: what a restore or a connection reads is the service's own doing.
        if (quiet && read.volume != current.volume)
            emit VolumesSeen(config.name, current, read);
        current.volume = read.volume;
        current.maximum = read.maximum;
        current.mute = read.mute;
        for (int c = 0; c < 3; ++c)
            CompareWithScene(AllLiveSettings()[c].Name(), current.volume[std::size_t(c)]);
        CompareWithScene(QStringLiteral("mute"), current.mute);
        Publish();
    }, quiet ? QStringLiteral("watch") : QString(), nullptr, quiet);
}

void UnitWorker::CompareWithScene(const QString &setting, int value)
{
    // Only settings the scene sets and that are not fading count; sceneModified is cleared only by
    // Recalled.
    if (sceneTargets.contains(setting) && !sceneFading.contains(setting) && sceneTargets[setting] != value)
        current.sceneModified = true;
}

void UnitWorker::Recalled(const QString &scene, const QHash<QString, int> &targets, const QStringList &fading)
{
    // Each public notice method queues its work, so current and the scene fields change only on
    // the worker's thread.
    QMetaObject::invokeMethod(this, [this, scene, targets, fading] {
        current.scene = scene;
        current.sceneModified = false;
        sceneTargets = targets;
        sceneFading = fading;
        Publish();
    }, Qt::QueuedConnection);
}

void UnitWorker::Settled(const QString &setting, int value)
{
    QMetaObject::invokeMethod(this, [this, setting, value] {
        // Only a setting still fading counts; its settled value becomes the new target.
        if (!sceneFading.removeOne(setting))
            return;
        sceneTargets[setting] = value;
        CompareWithScene(setting, current.volume[std::size_t(FindLiveSetting(setting)->Channel())]);
        Publish();
    }, Qt::QueuedConnection);
}

void UnitWorker::Noted(const QString &name, int value)
{
    QMetaObject::invokeMethod(this, [this, name, value] {
        CompareWithScene(name, value);
        for (int c = 0; c < 3; ++c)
            if (name == AllLiveSettings()[c].Name())
                current.volume[c] = value;
        if (name == QLatin1String("mute"))
            current.mute = value;
        else if (name == QLatin1String("key"))
            current.key = value;
        else if (name == QLatin1String("program"))
            current.program = value;
        if (const NamedSetting *stored = FindNamedSetting(name); stored && held) {
            // Locked because HeldNow reads held from other threads.
            QMutexLocker lock(&heldGuard);
            stored->SetValue(*held, quint8(value));
        }
        CountDrift();
        Publish();
    }, Qt::QueuedConnection);
}

void UnitWorker::Seen(const std::array<int, 3> &volumes)
{
    QMetaObject::invokeMethod(this, [this, volumes] {
        UnitState read = current;
        for (std::size_t c = 0; c < volumes.size(); ++c)
            if (volumes[c] >= 0)
                read.volume[c] = volumes[c];
        if (read.volume == current.volume)
            return;
        emit VolumesSeen(config.name, current, read);
        current.volume = read.volume;
        for (int c = 0; c < 3; ++c)
            CompareWithScene(AllLiveSettings()[c].Name(), current.volume[std::size_t(c)]);
        Publish();
    }, Qt::QueuedConnection);
}

void UnitWorker::RereadLive()
{
    QMetaObject::invokeMethod(this, [this] {
        CountDrift();
        LookAtLiveSettings(false);
    }, Qt::QueuedConnection);
}

void UnitWorker::Holds(const SettingsSnapshot &read)
{
    QMetaObject::invokeMethod(this, [this, read] {
        SetHeld(read);
        CountDrift();
        Publish();
    }, Qt::AutoConnection);
}

void UnitWorker::RereadWhole()
{
    QMetaObject::invokeMethod(this, [this] { ReadWhole(false); }, Qt::AutoConnection);
}

std::optional<SettingsSnapshot> UnitWorker::HeldNow() const
{
    QMutexLocker lock(&heldGuard);
    return held;
}

void UnitWorker::SetHeld(const SettingsSnapshot &settings)
{
    QMutexLocker lock(&heldGuard);
    held = settings;
}

void UnitWorker::CountDrift()
{
    if (golden && held)
        current.drift = int(drift.Differences(*golden, *held).size());
}

void UnitWorker::CheckDrift()
{
    if (golden)
        ReadWhole(false);
}

void UnitWorker::ReadWhole(bool connecting)
{
    // stopping is checked before submitting and is also handed to the transfer, which checks it
    // while reading.
    if (stopping)
        return;
    Submit([this, connecting](CommandLayer *link) {
        if (!link)
            return;
        SettingsSnapshot read;
        // An incomplete read leaves held unchanged.
        if (ReadAllFromDevice(*link, read, &stopping).outcome != TransferOutcome::Complete)
            return;
        SetHeld(read);
        if (connecting)
            emit ReadAtConnection(config.name, read);
        if (!golden)
            return;
        const QList<SettingDifference> differences = drift.Differences(*golden, read);
        if (config.enforce && !differences.isEmpty())
            return emit EnforcementDue(config.name, differences);
        CountDrift();
        Publish();
    });
}
