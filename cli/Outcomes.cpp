/*
 * Turns the outcomes of opening a port, of a transfer and of a command into a unit's result. Each
 * Took returns true only on success. Otherwise it fills the result through Failed and returns
 * false, so callers can chain the next step on it. WriteErrorLine serialises lines to stderr for
 * callers on any thread.
 */
#include "Outcomes.h"

#include "OutcomeWords.h"
#include "PortClaim.h"
#include "SettingsSnapshot.h"

#include <QMutex>
#include <cstdio>

namespace {

// Uses max so that a status already worse than UnitFailed survives. Returns false so a Took can
// return the call directly. stopped picks the result word "stopped" instead of "failed".
bool Failed(UnitResult &result, const QString &code, const QString &message, bool stopped = false)
{
    result.status = std::max<int>(result.status, UnitFailed);
    result.result = stopped ? QStringLiteral("stopped") : QStringLiteral("failed");
    result.code = code;
    result.message = message;
    return false;
}

} // namespace

bool Took(UnitResult &result, const OpenResult &opened)
{
    // A model identified before a failure is kept; a negative value means none was reported.
    if (opened.model >= 0)
        result.model = opened.model;
    switch (opened.outcome) {
    case OpenOutcome::Identified:
        return true;
    case OpenOutcome::Missing:
        return Failed(result, "missing", QStringLiteral("cannot open the port: there is no such device"));
    case OpenOutcome::NotAllowed:
        return Failed(result, "not-allowed",
                      QStringLiteral("cannot open the port: permission denied; to use it, run: sudo usermod -aG %1 "
                                     "$USER, then log in again")
                          .arg(PortClaim::DeviceGroup(result.unit.entry)));
    case OpenOutcome::DeviceRefused:
        return Failed(result, "device-refused", QStringLiteral("cannot open the port: ") + OpenFailureText(opened));
    case OpenOutcome::Busy:
        return Failed(result, "busy", QStringLiteral("cannot open the port: in use by another program") + PortHolderText(opened));
    case OpenOutcome::Unreachable:
        return Failed(result, "unreachable", QStringLiteral("cannot reach the device server"));
    // This refusal is also written to stderr at once with the unit's entry, besides going into the
    // result.
    case OpenOutcome::LineSettingsRefused: {
        const QString why = QStringLiteral("the server does not confirm 9600 8N1 and binary both ways; it answered %1")
                                .arg(opened.serverAnswer);
        WriteErrorLine(QStringLiteral("quorinctl: %1: %2").arg(result.unit.entry, why));
        return Failed(result, "line-settings-refused", why);
    }
    case OpenOutcome::NoAnswer:
        return Failed(result, QStringLiteral("no-answer"), OpenFailureText(opened));
    // WrongModel leaves the switch for the shared failure below, which also covers any value the
    // switch does not list.
    case OpenOutcome::WrongModel:
        break;
    }
    return Failed(result, QStringLiteral("wrong-model"), OpenFailureText(opened));
}

bool Took(UnitResult &result, TransferOutcome outcome, bool upload)
{
    const QString code = TransferCode(outcome);
    switch (outcome) {
    case TransferOutcome::Complete:
        return true;
    // Only this case passes stopped = true, so only a stopped transfer reports "stopped" as its
    // result.
    case TransferOutcome::Stopped:
        return Failed(result, code,
                      upload ? QStringLiteral("stopped during the upload: the unit now holds a mix of old and new values")
                             : QStringLiteral("stopped"),
                      true);
    case TransferOutcome::Lost:
        return Failed(result, code,
                      upload ? QStringLiteral("the unit stopped answering during the upload: it may hold a mix of old "
                                              "and new values")
                             : QStringLiteral("the unit stopped answering during the read"));
    case TransferOutcome::Refused:
        return Failed(result, code, QStringLiteral("the unit holds a value no settings file can hold"));
    case TransferOutcome::NotConnected:
        break;
    }
    return Failed(result, code, QStringLiteral("not connected"));
}

bool Took(UnitResult &result, CommandOutcome outcome)
{
    // Short-circuits: Done returns true and leaves the result untouched.
    return outcome == CommandOutcome::Done || Failed(result, CommandCode(outcome), CommandFailureText(outcome));
}

void WriteErrorLine(const QString &line)
{
    // The function-local mutex keeps lines from concurrent unit threads from interleaving. The
    // flush makes each line appear at once.
    static QMutex lock;
    const QMutexLocker hold(&lock);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
