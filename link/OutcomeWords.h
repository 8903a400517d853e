#pragma once

#include "BulkTransfer.h"
#include "Identify.h"
#include "UnitCommands.h"

#include <QString>

// How a unit's link and work ended, in the words quorind and quorinctl share. quorinctl
// words an open that failed at the port in its own way, with advice a terminal can follow.

// Why the unit could not be opened and identified, briefly; empty when it was.
QString OpenFailureText(const OpenResult &result);
// " (process 123, NAME)" for a busy port's known holder, else nothing.
QString PortHolderText(const OpenResult &result);
// Why a single get or set failed; empty when it was done.
QString CommandFailureText(CommandOutcome outcome);

// The stable codes of outcomes, as audit lines and --json carry them.
QString TransferCode(TransferOutcome outcome);
QString CommandCode(CommandOutcome outcome);
