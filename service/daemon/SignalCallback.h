#pragma once

#include <functional>
#include <initializer_list>

class QObject;

// Blocks these signals in this thread and the threads it starts until OnSignals takes them:
// one that comes earlier waits instead of ending the process with the default action.
void HoldSignals(std::initializer_list<int> numbers);

// Calls then in owner's event loop whenever a signal of one of these numbers comes: the
// handler itself only writes a byte to a pipe, the one thing a signal handler may safely do.
void OnSignals(std::initializer_list<int> numbers, QObject *owner, std::function<void()> then);
