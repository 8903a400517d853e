// Renders both layouts of the main window into PNG files: editor_shots <folder> [zh_CN|zh_TW|en].
// With a language the files carry its name (big-en.png, ...); README's pictures are big-*.png.
#include "Main.h"
#include "MainFrm.h"
#include "AppState.h"
#include "ScriptedPrompt.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Without a folder argument the pictures go to the current directory.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QString suffix;
    if (argc > 2) {
        const std::optional<Language> language = LanguageNamed(QString::fromLocal8Bit(argv[2]));
        // An unknown language name ends with status 2 before any window is made.
        if (!language)
            return 2;
        LoadTranslations(*language);
        // For zh_TW the suffix is -zh_TW, giving big-zh_TW.png and big-pages-zh_TW.png.
        suffix = QLatin1Char('-') + LanguageName(*language);
    }
    ScriptedPrompt prompt;
    AppState state(prompt);
    state.port.SetPortList(QStringList{});
    const struct
    {
        const LayoutGeometry &geometry;
        const char *name;
    } layouts[] = {{MainFrm_Big, "big"}, {MainFrm_Small, "small"}};
    for (const auto &layout : layouts) {
        MainFrm window(state, layout.geometry, ScreenMetrics{});
        window.show();
        // Lets the shown window lay out and paint before grab reads it.
        QApplication::processEvents();
        const QString name = QString::fromLatin1(layout.name);
        if (!window.grab().save(QDir(folder).filePath(name + suffix + QStringLiteral(".png"))))
            return 1;
        // Switches the option and the list to other pages for the second picture; each window is
        // destroyed at the end of its pass, before the next layout is built.
        window.C_Option1_OptionClick(1);
        window.C_ComboBox3_ItemClick(3);
        QApplication::processEvents();
        if (!window.grab().save(QDir(folder).filePath(name + QStringLiteral("-pages") + suffix + QStringLiteral(".png"))))
            return 1;
    }
    return 0;
}
