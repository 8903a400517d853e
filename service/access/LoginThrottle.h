#pragma once

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QString>

// Slows down guessing: attempts are counted as they arrive, per address, per account and
// per account at each address, and past a few free ones each key must wait longer between
// attempts. An account's count slows only the addresses that have failed at it lately,
// so that a guesser elsewhere locks nobody out; an address the account logged in from
// is slowed by it only when its password is wrong. Only a key's own success clears it;
// an old record is forgotten. The tables stay bounded without ever being emptied whole.
class LoginThrottle
{
public:
    static constexpr int FreePerAddress = 10;
    static constexpr int FreePerAccount = 3;
    static constexpr int MostKeys = 10000;
    static constexpr qint64 ForgetAfterMs = 15 * 60 * 1000;
    static constexpr qint64 KnownForMs = 30LL * 24 * 3600 * 1000;

    struct Verdict
    {
        qint64 waitMs = 0;         // 0: the attempt is taken (and counted)
        bool unlessRight = false;  // taken and counted, but refused with waitMs unless the password is right
    };
    // Whether an attempt from address for account is taken now, nowMs on a monotonic clock.
    Verdict Admit(const QHostAddress &address, const QString &account, qint64 nowMs);
    // The attempt was right: it no longer counts against the address, the account starts
    // afresh, and the address is known to the account.
    void Succeeded(const QHostAddress &address, const QString &account, qint64 nowMs);

private:
    struct Record
    {
        int count = 0;
        qint64 lastMs = 0;
    };
    using Table = QHash<QString, Record>;
    static qint64 Wait(const Record &record, int free, qint64 nowMs);
    static Record &Find(Table &table, const QString &key, qint64 nowMs, qint64 forgetMs = ForgetAfterMs);
    static QString AddressKey(const QHostAddress &address);
    static QString PairKey(const QHostAddress &address, const QString &account);

    Table addresses;
    Table accounts;
    Table pairs;  // by account and address
    Table known;  // the pairs that logged in, by their last success
};
