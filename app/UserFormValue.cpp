/*
 * Supplies the file filter and the starting folder shared by the open and save dialogs for
 * settings files. Both dialogs start in the program folder when it is a writable directory;
 * otherwise they start in Documents, or in the home folder when no Documents location exists.
 */
#include "UserFormValue.h"

#include "AppState.h"
#include "UserPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString SettingsFileFilter()
{
    // The description as the list shows it, seven spaces at its end, then the pattern.
    return QCoreApplication::translate("UserFormValue", "音响配置文件 (*.txt)       ") + QStringLiteral("(*.txt)");
}

// For example, a read-only program folder sends the dialog to Documents instead.
QString SettingsDialogFolder(const QString &programFolder)
{
    const QFileInfo folder(programFolder);
    if (!programFolder.isEmpty() && folder.isDir() && folder.isWritable())
        return programFolder;
    // writableLocation returns an empty string when the platform has no Documents folder, hence
    // the fallback to the home path.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

QString BrowseOpenFile(AppState &state, QWidget *owner)
{
    return state.prompt.OpenFileName(owner, QCoreApplication::translate("UserFormValue", "浏览配置文件"),
                                     SettingsDialogFolder(QCoreApplication::applicationDirPath()),
                                     SettingsFileFilter());
}

QString BrowseSaveFile(AppState &state, QWidget *owner)
{
    return state.prompt.SaveFileName(owner, QCoreApplication::translate("UserFormValue", "保存配置文件"),
                                     SettingsDialogFolder(QCoreApplication::applicationDirPath()),
                                     SettingsFileFilter());
}
