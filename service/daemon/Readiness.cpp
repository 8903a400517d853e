#include "Readiness.h"

#include <systemd/sd-daemon.h>
#include <ctime>

void TellReady(const QString &status)
{
    sd_notifyf(0, "READY=1\nSTATUS=%s", qPrintable(status));
}

void TellReloading()
{
    // MONOTONIC_USEC lets a manager that reloads by signal tell this reload from an earlier one.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    sd_notifyf(0, "RELOADING=1\nMONOTONIC_USEC=%llu",
               static_cast<unsigned long long>(now.tv_sec) * 1000000ULL + static_cast<unsigned long long>(now.tv_nsec) / 1000);
}

void TellStopping()
{
    sd_notify(0, "STOPPING=1");
}
