#pragma once

#include <QByteArray>

// Whether a and b hold the same bytes, in a time that depends on their length alone:
// how far a guess matched must not show in how long it took to refuse.
bool SameBytes(const QByteArray &a, const QByteArray &b);
