#pragma once

#include <QStringList>

// quorind key add NAME --role admin|staff|viewer [--units a,b] [--expires DATE[THH:MM]],
// key list, key remove NAME: the keys file changed in one step. add prints the new key
// on standard output, the only time it is shown.
int RunKeyCommand(const QString &keysPath, const QStringList &unitNames, const QStringList &args);
