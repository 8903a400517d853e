/*
 * Compares two byte arrays by ORing the XOR of every pair of bytes, never stopping early.
 */
#include "SameBytes.h"

bool SameBytes(const QByteArray &a, const QByteArray &b)
{
    // A size difference returns at once; only the length may show in the time taken.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
