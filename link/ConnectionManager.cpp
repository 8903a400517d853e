/*
 * Keeps one unit connected for the editor. Start shows NotConnected and fires CommConnect shortly
 * after; CommConnect then tries port numbers 1 to 12 every SearchInterval while nothing is
 * connected. Timer3 sends a sync every HeartbeatInterval while connected and arms Timer4, and a
 * sync reply stops Timer4 again. Timer4's timeout or the command layer's LineLost marks the line
 * lost and closes the port. The shared alive flag is cleared when the command layer is destroyed,
 * so code after calls that run the event loop returns instead of touching it.
 */
#include "ConnectionManager.h"

#include "CommandFrame.h"
#include "CommandLayer.h"
#include "Identify.h"
#include "ProgramState.h"

#include <QCoreApplication>
#include <QThread>

namespace {
// All values are milliseconds; MismatchPause goes to msleep.
constexpr int FirstSearchDelay = 100;
constexpr int SearchInterval = 2000;
constexpr int HeartbeatInterval = 5000;
// The deadline is shorter than the interval, so it runs out before the next sync is sent.
constexpr int HeartbeatDeadline = 4000;
constexpr unsigned long MismatchPause = 1000;
constexpr int HighestPortNumber = 12;
} // namespace

ConnectionManager::ConnectionManager(ProgramState &state, CommandLayer &commands, QObject *parent)
    : QObject(parent), state(state), commands(commands)
{
    connect(&CommConnect, &QTimer::timeout, this, &ConnectionManager::CommConnect_Timer);
    connect(&Timer3, &QTimer::timeout, this, &ConnectionManager::Timer3_Timer);
    connect(&Timer4, &QTimer::timeout, this, &ConnectionManager::Timer4_Timer);
    Timer3.setTimerType(Qt::PreciseTimer);
    Timer4.setTimerType(Qt::PreciseTimer);
    Timer4.setInterval(HeartbeatDeadline);
    Timer3.start(HeartbeatInterval);

    // The lambda holds its own copy of the shared flag, so it still works after this object is
    // gone.
    connect(&commands, &QObject::destroyed, this, [flag = alive] { *flag = false; });
    commands.OnSyncReceived = [this] { Timer4.stop(); };
    connect(&commands, &CommandLayer::LineLost, this, &ConnectionManager::Timer4_Timer);
}

ConnectionManager::~ConnectionManager()
{
    // The callback is unhooked only while the command layer still exists.
    if (*alive)
        commands.OnSyncReceived = nullptr;
    *alive = false;
}

void ConnectionManager::Start()
{
    SetStatus(LinkStatus::NotConnected);
    CommConnect.start(FirstSearchDelay);
}

bool ConnectionManager::IsConnected() const
{
    return *alive && commands.IsConnected;
}

void ConnectionManager::SetStatus(LinkStatus status)
{
    if (commands.OnStatus)
        commands.OnStatus(status);
}

void ConnectionManager::CommConnect_Timer()
{
    CommConnect.stop();
    CommConnect.setInterval(SearchInterval);
    // A local copy keeps the flag readable even if this object is destroyed during the scan.
    const std::shared_ptr<bool> living = alive;
    if (!commands.IsConnected)
        ConnectDevice();
    // The search is not rescheduled once the command layer has gone.
    if (*living)
        CommConnect.start();
}

void ConnectionManager::ConnectDevice()
{
    const std::shared_ptr<bool> living = alive;
    for (int n = 1; n <= HighestPortNumber; ++n) {
        const OpenResult opened = OpenAndIdentify(state, commands, QString::number(n));
        if (!*living)
            return;
        // Port numbers past the end of the list are missing: they must not hide why a listed port failed.
        if (n == 1 || lastAttempt.outcome == OpenOutcome::Missing || opened.outcome == OpenOutcome::Identified
            || opened.outcome == OpenOutcome::WrongModel)
            lastAttempt = opened;
        if (opened.outcome == OpenOutcome::Identified) {
            // A heartbeat's deadline left from the line before would end this one, which answers.
            Timer4.stop();
            commands.IsConnected = true;
            SetStatus(LinkStatus::Connected);
            // SendEditorState may run the event loop, hence the flag check after it.
            if (SendEditorState)
                SendEditorState();
            if (!*living)
                return;
            // The heartbeat restarts only if it had stopped.
            if (!Timer3.isActive())
                Timer3.start(HeartbeatInterval);
            return;
        }
        if (opened.outcome == OpenOutcome::WrongModel) {
            SetStatus(LinkStatus::WrongModel);
            // Painted before the thread blocks, so that the user can read it.
            QCoreApplication::processEvents();
            if (!*living)
                return;
            QThread::msleep(MismatchPause);
        }
        // Each failed port is closed and probing cleared before the next number is tried.
        state.port.ClosePort();
        commands.IsProbing = false;
    }
    SetStatus(LinkStatus::NotConnected);
}

void ConnectionManager::Timer3_Timer()
{
    // No sync is sent while disconnected or while a loss is being reported.
    if (!commands.IsConnected || commands.ReportingLoss)
        return;
    commands.SendSync();
    Timer4.start(HeartbeatDeadline);
}

void ConnectionManager::Timer4_Timer()
{
    Timer4.stop();
    // A command's own deadline may already have reported this loss, or be reporting it.
    if (!commands.IsConnected || commands.ReportingLoss)
        return;
    // The status is shown before IsConnected is cleared and the port closed; ReportLoss runs last.
    SetStatus(LinkStatus::NotConnected);
    commands.IsConnected = false;
    state.port.ClosePort();
    if (commands.ReportLoss)
        commands.ReportLoss();
}
