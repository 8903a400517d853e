/*
 * Checks a configuration file as a reload would, against the names of the units already
 * configured, and then checks its session scenes. On any fault it prints the error and returns 2;
 * otherwise it prints counts of units, scenes and schedule entries and returns 0.
 */
#include "CheckConfig.h"

#include "Reload.h"
#include "ServiceConfig.h"

#include <cstdio>

int CheckConfig(const QString &path, const ServiceConfig &config)
{
    QStringList units;
    for (const UnitConfig &unit : config.units)
        units << unit.name;
    QString error;
    const std::optional<ReloadableConfig> live = ReadForReload(path, units, &error);
    // The scene check runs only when the file was read. Its fault replaces the read error and is
    // prefixed with the path.
    const QString fault = live ? SessionScenesFault(config.units, *live) : QString();
    if (!fault.isEmpty())
        error = QStringLiteral("%1: %2").arg(path, fault);
    if (!live || !fault.isEmpty()) {
        std::fprintf(stderr, "quorind: %s\n", qPrintable(error));
        return 2;
    }
    std::printf("%s: %lld units, %lld scenes, %lld schedule entries\n", qPrintable(path), qlonglong(units.size()),
                qlonglong(live->scenes.size()), qlonglong(live->schedule.size()));
    return 0;
}
