#pragma once

#include <QString>

struct ServiceConfig;

// quorind check-config: 0 when a reload would take the file at path (read as config), else
// the reason on standard error and 2. systemd's ExecReload runs it before the signal, so that
// `systemctl reload` of a bad file fails where the administrator sees it.
int CheckConfig(const QString &path, const ServiceConfig &config);
