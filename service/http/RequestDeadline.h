#pragma once

#include <QHttpServerRequest>

// A page gives up on a change after a few seconds and puts its control back. A request
// that reaches the service only after that (the service was stopped, the network held it)
// must not act late. The page states its deadline on the service's clock, which the event
// stream tells it, so the two machines' clocks need not agree.
qint64 ServiceClockMs();
bool PastItsDeadline(const QHttpServerRequest &request);
