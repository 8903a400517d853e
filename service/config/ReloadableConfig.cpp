/*
 * Reads the scenes, the schedule and the caps from the configuration file and leaves every other
 * section alone. ReadReloadableConfig walks the file's lines once: it starts a Scene or CapConfig
 * at each section line and hands each later key to that section's reader. Reader keeps which day
 * and minute each schedule line took, and the line of each entry. Checks that need the whole file
 * run after the walk: that every cap is complete, that every scene sets something and that every
 * schedule entry names a known scene. The first fault ends the read, with path:line: reason in
 * *error.
 */
#include "ReloadableConfig.h"

#include "IniFile.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace {

// The only settings a scene may set; the names ReadNamedValue finds are matched against these.
const QStringList SceneSettings{QStringLiteral("MUS volume"), QStringLiteral("MIC volume"), QStringLiteral("KTV volume"),
                                QStringLiteral("mute"),       QStringLiteral("key"),        QStringLiteral("program"),
                                QStringLiteral("music"),      QStringLiteral("mic")};

// A scene's name stands in a URL and an MQTT topic.
QString SceneNameFault(const QString &name)
{
    // The checks run in order: length, then each character (any Unicode letter or digit passes),
    // then the leading dot.
    if (name.isEmpty() || name.size() > 64)
        return QStringLiteral("a scene's name has 1 to 64 characters");
    for (const QChar c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_') && c != QLatin1Char('.'))
            return QStringLiteral("a scene's name holds letters, digits, - _ and . only");
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("a scene's name does not start with .");
    return {};
}

class Reader
{
public:
    Reader(const QString &path, const QStringList &units, QString *error) : path(path), units(units), error(error) {}

    // Always returns false, so callers can return it right after the message is written.
    bool Fail(int line, const QString &reason)
    {
        *error = QStringLiteral("%1:%2: %3").arg(path).arg(line).arg(reason);
        return false;
    }
    bool SceneKey(Scene &scene, int line, const QString &key, const QString &value);
    bool ScheduleKey(ReloadableConfig &config, int line, const QString &key, const QString &value);
    bool Finish(ReloadableConfig &config, const QHash<QString, int> &sceneLines);

private:
    QString path;
    QStringList units;
    QString *error;
    QHash<QPair<int, int>, int> takenBy;  // (day, minute) -> the line that takes it
    // entryLines[i] is the line of config.schedule[i]; the two are kept in step so Finish can name
    // the line.
    QList<int> entryLines;
};

bool Reader::SceneKey(Scene &scene, int line, const QString &key, const QString &value)
{
    if (key == QLatin1String("units")) {
        scene.units.clear();
        // * leaves the list empty, which Covers reads as every unit; a repeated units= replaces
        // the earlier list.
        if (value == QLatin1String("*"))
            return true;
        for (const QString &name : value.split(QLatin1Char(','))) {
            if (!units.contains(name.trimmed()))
                return Fail(line, QStringLiteral("no unit is named \"%1\"").arg(name.trimmed()));
            scene.units << name.trimmed();
        }
        return true;
    }
    if (QString fault; ReadLocalName(scene.names, key, value, &fault))
        return fault.isEmpty() || Fail(line, fault);
    if (key == QLatin1String("fade")) {
        bool ok = false;
        scene.fade = value.toInt(&ok);
        return ok && scene.fade >= 0 && scene.fade <= 3600 ? true : Fail(line, QStringLiteral("fade takes 0 to 3600 seconds"));
    }
    if (key == QLatin1String("staff")) {
        if (value != QLatin1String("true") && value != QLatin1String("false"))
            return Fail(line, QStringLiteral("staff takes true or false"));
        scene.staff = value == QLatin1String("true");
        return true;
    }
    const NamedValue setting = ReadNamedValue(key, value);
    // A key that names no setting, or a setting a scene may not hold, is refused before its value
    // is looked at.
    if (!setting.setting || !SceneSettings.contains(setting.setting.Name()))
        return Fail(line, QStringLiteral("a scene holds units, fade, staff and the settings %1").arg(SceneSettings.join(QStringLiteral(", "))));
    if (!setting)
        return Fail(line, QStringLiteral("\"%1\" is no value of %2").arg(value, setting.setting.Name()));
    // A setting given twice is refused instead of letting the later one win.
    for (const NamedValue &held : std::as_const(scene.settings))
        if (held.setting.Name() == setting.setting.Name())
            return Fail(line, QStringLiteral("%1 stands twice in [scene %2]").arg(held.setting.Name(), scene.name));
    scene.settings.append(setting);
    return true;
}

bool Reader::ScheduleKey(ReloadableConfig &config, int line, const QString &key, const QString &value)
{
    if (key == QLatin1String("catch-up-minutes")) {
        bool ok = false;
        config.catchUpMinutes = value.toInt(&ok);
        return ok && config.catchUpMinutes >= 0 && config.catchUpMinutes <= 24 * 60
            ? true
            : Fail(line, QStringLiteral("catch-up-minutes takes 0 to 1440"));
    }
    // The time follows the last whitespace and the days come before it. With no whitespace,
    // space+1 is 0, so the whole key is the time and the entry runs every day. Example: "mon-fri
    // 18:00" gives Monday to Friday at minute 1080.
    static const QRegularExpression space_(QStringLiteral("\\s"));
    const qsizetype space = key.lastIndexOf(space_);
    const std::optional<WeekDays> days = space < 0 ? std::optional<WeekDays>(EveryDay) : ReadWeekDays(key.left(space));
    const std::optional<QTime> time = ReadClockTime(key.mid(space + 1));
    if (!days || !time)
        return Fail(line, QStringLiteral("HH:MM=scene, DAYS HH:MM=scene (mon-fri, fri,sat) or catch-up-minutes= expected"));
    ScheduleEntry entry{*days, time->hour() * 60 + time->minute(), value};
    for (int d = 0; d < 7; ++d) {
        if (!(entry.days & (1 << d)))
            continue;
        // QHash::value gives 0 for a free slot and lines count from 1, so any positive value is
        // the line that holds that slot. Overlapping days collide: "mon-fri 18:00" followed by
        // "fri 18:00" fails on Friday.
        if (const int taken = takenBy.value({d, entry.minute}); taken > 0)
            return Fail(line, QStringLiteral("%1 %2 is taken already by line %3").arg(DayNames()[d], key.right(5).trimmed()).arg(taken));
        takenBy.insert({d, entry.minute}, line);
    }
    config.schedule.append(entry);
    entryLines.append(line);
    return true;
}

bool Reader::Finish(ReloadableConfig &config, const QHash<QString, int> &sceneLines)
{
    for (const Scene &scene : std::as_const(config.scenes))
        if (scene.settings.isEmpty())
            return Fail(sceneLines.value(scene.name), QStringLiteral("[scene %1] sets nothing").arg(scene.name));
    // This runs after every line has been read, so the schedule may name a scene defined further
    // down the file.
    for (qsizetype i = 0; i < config.schedule.size(); ++i)
        if (!config.FindScene(config.schedule[i].scene))
            return Fail(entryLines[i], QStringLiteral("no scene is named \"%1\"").arg(config.schedule[i].scene));
    return true;
}

} // namespace

const Scene *ReloadableConfig::FindScene(const QString &name) const
{
    // The first match wins, and scene names are unique once read; the pointer points into scenes
    // and is valid while that list is unchanged.
    for (const Scene &scene : scenes)
        if (scene.name == name)
            return &scene;
    return nullptr;
}

bool IsReloadableSection(const QString &section)
{
    // The prefixes carry their space, so a section named just cap or scene is not reloadable.
    return section == QLatin1String("schedule") || section.startsWith(QLatin1String("scene "))
        || section.startsWith(QLatin1String("cap "));
}

std::optional<ReloadableConfig> ReadReloadableConfig(const QString &path, const QStringList &units, QString *error)
{
    const std::optional<QList<IniLine>> lines = ReadIniFile(path, error);
    if (!lines)
        return std::nullopt;
    Reader reader(path, units, error);
    ReloadableConfig config;
    QHash<QString, int> sceneLines;
    for (const IniLine &line : *lines) {
        const int n = line.number;
        const QString &section = line.section;
        const bool inCap = section.startsWith(QLatin1String("cap ")), inScene = section.startsWith(QLatin1String("scene "));
        // A section line appends its record before any of its keys are read, so caps.last() and
        // scenes.last() below are always the section being read.
        if (line.BeginsSection() && inCap)
            config.caps.append(CapConfig(section.mid(4).trimmed(), n));
        if (line.BeginsSection() && inScene) {
            const QString name = section.mid(6).trimmed();
            if (const QString fault = SceneNameFault(name); !fault.isEmpty()) {
                reader.Fail(n, fault);
                return std::nullopt;
            }
            if (sceneLines.contains(name)) {
                reader.Fail(n, QStringLiteral("[scene %1] stands already on line %2").arg(name).arg(sceneLines[name]));
                return std::nullopt;
            }
            sceneLines.insert(name, n);
            config.scenes.append({name, {}, {}, 0, false, {}});
        }
        // The fixed part's reader judges the other sections.
        if (line.BeginsSection() || !IsReloadableSection(section))
            continue;
        if (inCap) {
            if (const QString fault = ReadCapKey(config.caps.last(), line.key, line.value); !fault.isEmpty()) {
                reader.Fail(n, fault);
                return std::nullopt;
            }
            continue;
        }
        // The only other reloadable section, neither cap nor scene, is the schedule.
        if (!(inScene ? reader.SceneKey(config.scenes.last(), n, line.key, line.value)
                      : reader.ScheduleKey(config, n, line.key, line.value)))
            return std::nullopt;
    }
    // Cap faults are reported at the cap's section line, once all of its keys are read.
    for (const CapConfig &cap : std::as_const(config.caps))
        if (const QString fault = CapFault(cap, units); !fault.isEmpty()) {
            reader.Fail(cap.line, fault);
            return std::nullopt;
        }
    if (!reader.Finish(config, sceneLines))
        return std::nullopt;
    return config;
}
