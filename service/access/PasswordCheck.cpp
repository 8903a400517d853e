/*
 * Runs password checks on a pool of two threads, counting those started but not yet answered on
 * the object's thread; the destructor drops queued checks and waits for running ones.
 */
#include "PasswordCheck.h"

PasswordCheck::PasswordCheck()
{
    pool.setMaxThreadCount(2);
}

PasswordCheck::~PasswordCheck()
{
    pool.clear();
    pool.waitForDone();
}

bool PasswordCheck::Start(const std::optional<Account> &account, const QString &password,
                          std::function<void(bool right)> done)
{
    if (waiting >= MostWaiting)
        return false;
    // Counted here and uncounted in the queued answer, so both happen on this object's thread and
    // need no lock.
    ++waiting;
    // The destructor waits for every running check, so this outlives each of them.
    pool.start([this, account, password, done = std::move(done)] {
        const bool right = PasswordMatches(account, password);
        QMetaObject::invokeMethod(this, [this, right, done] {
            --waiting;
            done(right);
        }, Qt::QueuedConnection);
    });
    return true;
}
