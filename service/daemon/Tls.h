#pragma once

#include "ServiceConfig.h"

#include <QSslConfiguration>
#include <QString>
#include <optional>

// The listener's certificate and key from the files config names, RSA or EC, checked to
// belong together; nothing, with error set, when they cannot serve a client.
std::optional<QSslConfiguration> TlsFromFiles(const ServiceConfig &config, QString *error);
