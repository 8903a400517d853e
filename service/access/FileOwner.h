#pragma once

#include <QString>

// Run as root, gives the file open at descriptor, about to replace path, the owner the service
// needs: path's own owner, else its folder's, unless that is root. A file left to root would
// lock the service out of it. False, with a sentence saying what to run instead (quorind's
// command that writes it, as that owner), when it cannot.
bool KeepOwner(int descriptor, const QString &path, QString *error, const QString &command = QStringLiteral("user"));
