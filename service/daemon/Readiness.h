#pragma once

#include <QString>

// What systemd (Type=notify) is told of the service's life; nothing when no service manager
// listens. A start is ready once the API listens; a reload is between Reloading and Ready.
void TellReady(const QString &status);
void TellReloading();
void TellStopping();
