/*
 * Counts login attempts in three tables, by address, by account and by the pair, with a fourth of
 * the pairs that logged in; Admit checks and counts, and Succeeded clears.
 */
#include "LoginThrottle.h"

#include <algorithm>

namespace {
constexpr qint64 FirstDelayMs = 500;
constexpr qint64 MostDelayMs = 10000;
}

QString LoginThrottle::AddressKey(const QHostAddress &address)
{
    // One IPv6 network hands its hosts a whole /64: it counts as one address.
    if (address.protocol() == QAbstractSocket::IPv6Protocol && !address.toIPv4Address()) {
        Q_IPV6ADDR bytes = address.toIPv6Address();
        // Keeps the first 64 bits and zeroes the rest; an IPv4-mapped address goes to the IPv4
        // form below instead.
        std::fill(bytes.c + 8, bytes.c + 16, 0);
        return QHostAddress(bytes).toString();
    }
    return QHostAddress(address.toIPv4Address()).toString();
}

QString LoginThrottle::PairKey(const QHostAddress &address, const QString &account)
{
    return account + QLatin1Char('\n') + AddressKey(address);
}

LoginThrottle::Record &LoginThrottle::Find(Table &table, const QString &key, qint64 nowMs, qint64 forgetMs)
{
    // A new key in a full table first drops the records idle longer than forgetMs, then, if still
    // full, the one seen least recently.
    if (!table.contains(key) && table.size() >= MostKeys) {
        table.removeIf([nowMs, forgetMs](const auto &entry) { return nowMs - entry.value().lastMs > forgetMs; });
        if (table.size() >= MostKeys)
            table.erase(std::min_element(table.begin(), table.end(),
                                         [](const Record &a, const Record &b) { return a.lastMs < b.lastMs; }));
    }
    Record &record = table[key];
    if (nowMs - record.lastMs > forgetMs)
        record.count = 0;
    return record;
}

qint64 LoginThrottle::Wait(const Record &record, int free, qint64 nowMs)
{
    if (record.count < free)
        return 0;
    // The delay doubles with each attempt past the free ones and stops at 10000 ms: with free 3,
    // counts 3, 4, 7 and 8 wait 500, 1000, 8000 and 10000 ms after the last attempt.
    const qint64 delay = std::min(MostDelayMs, FirstDelayMs << std::min(record.count - free, 5));
    return std::max<qint64>(0, record.lastMs + delay - nowMs);
}

LoginThrottle::Verdict LoginThrottle::Admit(const QHostAddress &address, const QString &account, qint64 nowMs)
{
    const QString pairKey = PairKey(address, account);
    Record &byAddress = Find(addresses, AddressKey(address), nowMs);
    Record &byAccount = Find(accounts, account, nowMs);
    Record &byPair = Find(pairs, pairKey, nowMs);
    const qint64 addressWait = Wait(byAddress, FreePerAddress, nowMs);
    if (addressWait > 0)
        return {addressWait, false};
    // The account's counts slow only an address that has itself failed at this account since its
    // pair record was last forgotten.
    const qint64 accountWait = byPair.count == 0
        ? 0
        : std::max(Wait(byPair, FreePerAccount, nowMs), Wait(byAccount, FreePerAccount, nowMs));
    const auto knownAt = known.constFind(pairKey);
    const bool isKnown = knownAt != known.cend() && nowMs - knownAt->lastMs <= KnownForMs;
    if (accountWait > 0 && !isKnown)
        return {accountWait, false};
    // An attempt let through, even one refused unless right, counts in all three tables.
    for (Record *record : {&byAddress, &byAccount, &byPair}) {
        ++record->count;
        record->lastMs = nowMs;
    }
    return {accountWait, accountWait > 0};
}

void LoginThrottle::Succeeded(const QHostAddress &address, const QString &account, qint64 nowMs)
{
    const QString pairKey = PairKey(address, account);
    accounts.remove(account);
    pairs.remove(pairKey);
    Find(known, pairKey, nowMs, KnownForMs) = {1, nowMs};
    const auto found = addresses.find(AddressKey(address));
    // Admit had counted this success against the address; taking one off keeps right logins from
    // using up its free attempts.
    if (found != addresses.end() && found->count > 0)
        --found->count;
}
