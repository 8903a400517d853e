/*
 * Opens a port by its number in the port list at 9600 8N1, sends the identification and classifies
 * the answer by model code. FromFault maps a port fault to an outcome, with None and Missing both
 * becoming Missing.
 */
#include "Identify.h"

#include "CommandLayer.h"
#include "PortClaim.h"
#include "ProgramState.h"

namespace {

OpenOutcome FromFault(PortFault fault)
{
    switch (fault) {
    case PortFault::NotAllowed:
        return OpenOutcome::NotAllowed;
    case PortFault::DeviceRefused:
        return OpenOutcome::DeviceRefused;
    case PortFault::Busy:
        return OpenOutcome::Busy;
    case PortFault::Unreachable:
        return OpenOutcome::Unreachable;
    case PortFault::LineSettingsRefused:
        return OpenOutcome::LineSettingsRefused;
    case PortFault::None:
    case PortFault::Missing:
        break;
    }
    return OpenOutcome::Missing;
}

} // namespace

OpenResult OpenAndIdentify(ProgramState &state, CommandLayer &commands, const QString &portNumber)
{
    RS232Port &port = state.port;
    OpenResult result;
    // Reaching a network port runs the event loop, which may end the command layer's owner.
    const std::shared_ptr<const bool> living = commands.Living();
    // ConfigurePort runs only when OpenPort succeeded.
    const bool ready = port.OpenPort(portNumber) && port.ConfigurePort(9600, 8);
    // Checked before any port or command-layer state is read, since the open may have ended the
    // layer's owner.
    if (!*living) {
        result.outcome = OpenOutcome::NoAnswer;
        return result;
    }
    if (!ready) {
        // On failure, the fault, the holding process and the server's refusal are copied so the
        // caller can word the reason.
        result.outcome = FromFault(port.LastFault());
        result.holder = port.LastHolder();
        result.holderName = PortClaim::ProgramName(result.holder);
        result.serverAnswer = port.LastRefusal();
        return result;
    }
    const bool answered = commands.SendIdentify();
    if (!*living) {
        result.outcome = OpenOutcome::NoAnswer;
        return result;
    }
    commands.IsProbing = false;
    if (!answered) {
        result.outcome = OpenOutcome::NoAnswer;
        return result;
    }
    // The first reply byte is the model code, compared with ModelCode.
    result.model = commands.ReplyBuffer[0];
    result.outcome = result.model == ModelCode ? OpenOutcome::Identified : OpenOutcome::WrongModel;
    return result;
}
