#pragma once

#include "Accounts.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// A key a machine sends instead of logging in: a till, a booking system.
struct MachineKey
{
    Account account;    // its name, role and units, as a person's would be; no password
    QByteArray hash;    // the SHA-256 of the key
    QDateTime created;
    QDateTime expires;  // invalid: never

    bool ExpiredAt(const QDateTime &now) const { return expires.isValid() && now >= expires; }
};

// Where the keys are kept: beside the accounts, in the same hands.
QString KeysFileBeside(const QString &accountsPath);
// Whether a bearer token is meant as a key rather than a session's token.
bool LooksLikeKey(const QString &token);

// The keys file: what each key may do and the SHA-256 of the key, never the key. A key is
// 32 bytes from the system's random source, which no list of guesses holds, so a fast hash
// guards it as well as a password's slow one would, and checking it costs a request nothing.
// Written in one step, readable by its owner alone.
class MachineKeys
{
public:
    // An absent file is no key; an unreadable or broken one is an error.
    bool Load(const QString &path, QString *error);
    // Loads the file again when it changed since. A broken file leaves no key valid until
    // it is mended: a key removed by hand stays removed whatever else went wrong.
    void Refresh(const QString &path);
    bool Save(const QString &path, QString *error) const;

    const MachineKey *Find(const QString &name) const;
    const QList<MachineKey> &All() const { return keys; }
    // A new key for name, returned to be shown once.
    QString Add(const QString &name, Role role, const QStringList &units, const QDateTime &expires);
    bool Remove(const QString &name);
    // The key presented, when it is one of these and not expired at now; nullptr alike for a
    // wrong, removed or expired one. Every stored hash is compared in full.
    const MachineKey *Match(const QString &presented, const QDateTime &now) const;

private:
    QList<MachineKey> keys;
    QDateTime loadedModified;
    qint64 loadedSize = -1;
};
