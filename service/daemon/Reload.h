#pragma once

#include "ReloadableConfig.h"

#include <QString>
#include <QStringList>
#include <optional>

class AuditLog;
class ReloadableConfigStore;
class QObject;

// The reloadable part of the file at path, when the whole file is fit to replace what runs
// with these units; else why not in error. quorind check-config asks the same.
std::optional<ReloadableConfig> ReadForReload(const QString &path, const QStringList &units, QString *error);

// On SIGHUP the reloadable part of the configuration at path is read again and replaces
// the one in force; a file with a fault keeps the one in force and says why on standard
// error. The units, [service] and [mqtt] change at a restart only: a file without [service]
// or without one of the units is refused. Caps, scenes and schedule entries that a reload
// removes are named on standard error and in the audit log.
void ReloadOnHangup(const QString &path, const QStringList &units, ReloadableConfigStore &store, AuditLog &audit,
                    QObject *owner);
