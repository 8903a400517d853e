/*
 * Tracks sessions keyed by the SHA-256 of random tokens, each expiring after 43200 seconds unused
 * by either the wall clock or the monotonic clock. Load takes the stored table and drops entries
 * whose account is gone or whose stamp differs, or that have expired. Open, Close and CloseAllOf
 * write at once through Flush; Resolve only marks sessions touched or changed, and a later Flush
 * writes use times at most once a minute. The injected clock supplies both readings, so every
 * check of time goes through it.
 */
#include "Sessions.h"

#include "Accounts.h"
#include "SessionFile.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {
// Times of use are written now and then: a restart forgets at most this much of them.
constexpr qint64 TouchWriteSeconds = 60;
}

Sessions::Now Sessions::SystemNow()
{
    const auto tick = std::chrono::steady_clock::now().time_since_epoch();
    return {QDateTime::currentDateTimeUtc(), std::chrono::duration_cast<std::chrono::milliseconds>(tick).count()};
}

bool Sessions::Expired(const Session &session, const Now &now)
{
    // Expired when either clock passed the limit: if the wall clock is set back a day, secsTo
    // turns negative, but the monotonic difference still grows past 43200 * 1000 ms.
    return session.lastUsed.secsTo(now.wall) > IdleSeconds || now.tickMs - session.usedTickMs > IdleSeconds * 1000;
}

QString Sessions::RandomToken()
{
    // 32 bytes give a token of 64 hex characters.
    QByteArray bytes(32, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

QByteArray Sessions::Key(const QString &token)
{
    // Latin-1 is enough because tokens are hex; the same digest is the file's token-sha256.
    return QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256);
}

bool Sessions::Load(const Accounts &accounts, QString *error)
{
    std::optional<SessionTable> stored = ReadSessionFile(path, error);
    if (!stored)
        return false;
    // Every stored session restarts its monotonic count at load, so until the wall clock says
    // otherwise each has 12 hours from now.
    sessions = std::move(*stored);
    // The monotonic clock of an earlier run is no measure: the wall clock's word stands.
    const qint64 tick = clock().tickMs;
    for (Session &session : sessions)
        session.usedTickMs = tick;
    // Those ended while the service was down leave the file at the next write.
    changed = sessions.removeIf([&](const auto &entry) {
        const Account *account = accounts.Find(entry.value().user);
        return !account || account->Stamp() != entry.value().stamp;
    }) > 0;
    DropExpired();
    return true;
}

QString Sessions::Open(const QString &user, const QByteArray &stamp)
{
    DropExpired();
    // Expired sessions are dropped first, so a session is only evicted when MostSessions live ones
    // remain.
    if (sessions.size() >= MostSessions) {
        // The least recently used goes, rather than memory without end.
        const auto oldest = std::min_element(sessions.begin(), sessions.end(), [](const Session &a, const Session &b) {
            return a.lastUsed < b.lastUsed;
        });
        sessions.erase(oldest);
    }
    const QString token = RandomToken();
    const Now now = clock();
    sessions.insert(Key(token), {user, stamp, now.wall, now.tickMs});
    changed = true;
    // Written at once, so a new login survives a restart that follows it.
    Flush();
    return token;
}

const Sessions::Session *Sessions::Resolve(const QString &token)
{
    const auto found = sessions.find(Key(token));
    if (found == sessions.end())
        return nullptr;
    const Now now = clock();
    if (Expired(*found, now)) {
        // Erased here without a write; changed makes the next Flush write it.
        sessions.erase(found);
        changed = true;
        return nullptr;
    }
    found->lastUsed = now.wall;
    found->usedTickMs = now.tickMs;
    // A use only sets touched, so Flush writes it when a minute has passed since the last write.
    touched = true;
    return &*found;
}

bool Sessions::Alive(const QString &token) const
{
    const auto found = sessions.constFind(Key(token));
    return found != sessions.constEnd() && !Expired(*found, clock());
}

QString Sessions::Csrf(const QString &token) const
{
    // Gives an empty string for an unknown token; expiry is not checked here.
    if (!sessions.contains(Key(token)))
        return {};
    // Any live token yields the same value after a restart because it depends on the token alone.
    return QString::fromLatin1(QCryptographicHash::hash("csrf\n" + token.toLatin1(), QCryptographicHash::Sha256).toHex());
}

void Sessions::Close(const QString &token)
{
    if (sessions.remove(Key(token))) {
        changed = true;
        Flush();
    }
}

void Sessions::CloseAllOf(const QString &user)
{
    if (sessions.removeIf([&](const auto &entry) { return entry.value().user == user; }) > 0) {
        changed = true;
        Flush();
    }
}

void Sessions::Flush()
{
    // A begun or ended session writes at once; uses alone wait until TouchWriteSeconds have passed
    // since written.
    if (changed || (touched && written.secsTo(clock().wall) >= TouchWriteSeconds))
        Save();
}

void Sessions::Save()
{
    if (path.isEmpty())
        return;
    QString fault;
    // A file that cannot be written is tried again at the next change or a minute on, not every second.
    changed = false;
    written = clock().wall;
    if (WriteSessionFile(path, sessions, &fault))
        touched = false;
    else if (fault != lastFault)
        std::fprintf(stderr, "quorind: cannot keep the sessions across a restart: %s\n", qPrintable(fault));
    // Remembered even when empty, so a fault that clears and comes back is reported again.
    lastFault = fault;
}

void Sessions::DropExpired()
{
    const Now now = clock();
    if (sessions.removeIf([&](const auto &entry) { return Expired(entry.value(), now); }) > 0)
        changed = true;
}
