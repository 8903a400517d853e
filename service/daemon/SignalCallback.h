#pragma once

#include <functional>
#include <initializer_list>

class QObject;

// Calls then in owner's event loop whenever a signal of one of these numbers comes: the
// handler itself only writes a byte to a pipe, the one thing a signal handler may safely do.
void OnSignals(std::initializer_list<int> numbers, QObject *owner, std::function<void()> then);
