/*
 * Turns the outcome of reading a settings file into a message for the user, and runs the save and
 * import dialogs around the file writer and reader. Both dialogs record the chosen path and the
 * settings section in AppState before the file is touched. An import yields settings only when the
 * read outcome is Read, and otherwise shows the matching message and yields nothing.
 */
#include "SettingsDialogs.h"

#include "AppState.h"
#include "UserFormValue.h"
#include "UserPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Shows an absolute path with the platform's separators, for example backslashes on Windows.
QString FileNameForUser(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString SettingsFileMessage(const SettingsFileRead &read, const QString &path)
{
    // Read needs no message. BadValue, and any outcome not listed, fall through to the generic
    // error.
    switch (read.outcome) {
    case SettingsFileRead::Outcome::Read:
        return {};
    case SettingsFileRead::Outcome::Unreadable:
    case SettingsFileRead::Outcome::NotAFile:
        return QCoreApplication::translate("SettingsDialogs", "无法读取配置文件：%1").arg(FileNameForUser(path));
    case SettingsFileRead::Outcome::Incomplete:
        return QCoreApplication::translate("SettingsDialogs", "配置文件不完整：%1\n缺少 %2，未导入任何设置。")
            .arg(FileNameForUser(path), QString::fromLatin1(read.missingKey));
    case SettingsFileRead::Outcome::WrongModel:
        return QCoreApplication::translate("SettingsDialogs", "您导入的文件不是%1的配置文件。").arg(QLatin1String(SettingsFileModel));
    case SettingsFileRead::Outcome::BadValue:
        break;
    }
    return QCoreApplication::translate("SettingsDialogs", "导入的数据有错误！");
}

bool SaveSettingsFile(AppState &state, QWidget *owner, const SettingsSnapshot &settings)
{
    QString path = BrowseSaveFile(state, owner);
    if (path.isEmpty())
        return false;
    // The check ignores case, so "a.TXT" is kept as it is while "a" becomes "a.txt".
    if (!path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        path += QLatin1String(".txt");
    // The path and section are recorded even when the write below fails.
    state.SettingsPath = path;
    state.DefaultSection = QLatin1String(SettingsFileSection);
    const bool saved = WriteSettingsFile(path, settings, true);
    if (!saved)
        state.prompt.Critical(QCoreApplication::translate("SettingsDialogs", "无法保存配置文件：%1").arg(FileNameForUser(path)));
    return saved;
}

std::optional<SettingsSnapshot> ImportSettingsFile(AppState &state, QWidget *owner)
{
    const QString path = BrowseOpenFile(state, owner);
    // A cancelled dialog (empty path) or a path that is not a file returns with no message and
    // leaves AppState unchanged.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    state.SettingsPath = path;
    state.DefaultSection = QLatin1String(SettingsFileSection);
    const SettingsFileRead read = ReadSettingsFile(path);
    if (read.outcome != SettingsFileRead::Outcome::Read) {
        state.prompt.Critical(SettingsFileMessage(read, path));
        return std::nullopt;
    }
    return read.settings;
}
