/*
 * Turns link outcomes into text: sentences for people from OpenFailureText and CommandFailureText,
 * and short stable codes for reports from TransferCode and CommandCode. Unnamed or last enum
 * values fall out of each switch to the final return.
 */
#include "OutcomeWords.h"

QString PortHolderText(const OpenResult &result)
{
    // A holder of 0 or less means the process is unknown, so no text is added.
    if (result.holder <= 0)
        return {};
    // For example, holder 1234 with no name gives " (process 1234)"; with a name it gives "
    // (process 1234, name)".
    return result.holderName.isEmpty() ? QStringLiteral(" (process %1)").arg(result.holder)
                                       : QStringLiteral(" (process %1, %2)").arg(result.holder).arg(result.holderName);
}

QString OpenFailureText(const OpenResult &result)
{
    switch (result.outcome) {
    case OpenOutcome::Identified:
        return {};
    case OpenOutcome::Missing:
        return QStringLiteral("no such device");
    case OpenOutcome::NotAllowed:
        return QStringLiteral("permission denied on the device");
    case OpenOutcome::DeviceRefused:
        return QStringLiteral("the system's device policy refuses this device (not its file permissions)");
    case OpenOutcome::Busy:
        return QStringLiteral("the port is in use by another program") + PortHolderText(result);
    case OpenOutcome::Unreachable:
        return QStringLiteral("the device server cannot be reached");
    case OpenOutcome::LineSettingsRefused:
        return QStringLiteral("the device server does not confirm 9600 8N1: %1").arg(result.serverAnswer);
    case OpenOutcome::NoAnswer:
        return QStringLiteral("no answer to the identification");
    case OpenOutcome::WrongModel:
        break;
    }
    // The model is printed in hex, padded to at least two digits; a model of 10 gives 0x0a.
    return QStringLiteral("another model answered (code 0x%1)").arg(result.model, 2, 16, QLatin1Char('0'));
}

QString CommandFailureText(CommandOutcome outcome)
{
    switch (outcome) {
    case CommandOutcome::Done:
        return {};
    case CommandOutcome::NotConfirmed:
        return QStringLiteral("the unit did not confirm the key");
    case CommandOutcome::NotReadable:
        return QStringLiteral("this setting cannot be read back");
    case CommandOutcome::Lost:
        break;
    }
    // Lost, and any value the switch does not name, reads as the unit having stopped answering.
    return QStringLiteral("the unit stopped answering");
}

QString TransferCode(TransferOutcome outcome)
{
    switch (outcome) {
    case TransferOutcome::Complete:
        return QStringLiteral("complete");
    case TransferOutcome::NotConnected:
        return QStringLiteral("not-connected");
    case TransferOutcome::Stopped:
        return QStringLiteral("stopped");
    case TransferOutcome::Lost:
        return QStringLiteral("lost");
    case TransferOutcome::Refused:
        break;
    }
    // Refused, and any value the switch does not name, gives "refused-value".
    return QStringLiteral("refused-value");
}

QString CommandCode(CommandOutcome outcome)
{
    switch (outcome) {
    case CommandOutcome::Done:
        return QStringLiteral("ok");
    case CommandOutcome::NotConfirmed:
        return QStringLiteral("not-confirmed");
    case CommandOutcome::NotReadable:
        return QStringLiteral("not-readable");
    case CommandOutcome::Lost:
        break;
    }
    // Lost, and any value the switch does not name, gives "lost".
    return QStringLiteral("lost");
}
