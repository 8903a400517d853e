/*
 * Handles start-up: naming the application, choosing and installing a language, and checking the
 * primary screen before the main window is made. The language comes from a --lang name or from the
 * messages locale. LoadTranslations swaps two translators kept in file-scope pointers.
 * PrimaryScreenMetrics turns Qt's screen data into twips per pixel and pixel sizes, and
 * DecideStartup turns those into a verdict. Main then either warns and returns null, or records
 * the layout variant and shows a MainFrm with the matching geometry.
 */
#include "Main.h"

#include "AppState.h"
#include "MainFrm.h"
#include "UserPrompt.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QStringList>
#include <QTranslator>

namespace {

// The message's four paragraphs, each translated on its own, one empty line between them.
QString DpiMessage()
{
    // The paragraphs are joined with two CRLFs, which gives the empty line between them.
    return QStringList{
        QCoreApplication::translate(
            "Main",
            "应用程序检测到您的电脑的当前DPI设置为120或其它值（正常情况下是96DPI），本程序在非96DPI下显示可能不正常，因此建议将系统DPI更改为96DPI。"),
        QCoreApplication::translate(
            "Main",
            "XP系统请按下面方法更改： 在“桌面”上点击右键，选择“属性”，在“设置”选项卡上点“高级”，然后在“常规”选项卡上将DPI设置改为“正常尺寸（96DPI）”，重新启动电脑即可"),
        QCoreApplication::translate(
            "Main",
            "Vista系统请按下面方法更改： 在“桌面”上点击右键，选择“个性化”，在左边的任务项处点击“调整字体大小(DPI)”然后选择默认比例，重新启动电脑即可"),
        QCoreApplication::translate("Main", "点击确定退出应用程序。")}
        .join(QStringLiteral("\r\n\r\n"));
}

QString ResolutionMessage()
{
    return QCoreApplication::translate("Main", "您的电脑显示器分辨率太低,至少需要930*560才能正常显示本程序界面,按确定退出.");
}

// The checks work on the size in twips divided back, in single precision.
float PixelsFromTwips(int pixels, float twipsPerPixel)
{
    // With 15 twips per pixel, 1024 pixels become 15360 twips and divide back to 1024.
    const float twips = static_cast<float>(pixels) * twipsPerPixel;
    return twips / twipsPerPixel;
}

} // namespace

void ConfigureApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("quorin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORIN_VERSION));
}

std::optional<Language> LanguageNamed(const QString &name)
{
    if (name == QLatin1String("zh_CN"))
        return Language::SimplifiedChinese;
    if (name == QLatin1String("zh_TW"))
        return Language::TraditionalChinese;
    if (name == QLatin1String("en"))
        return Language::English;
    return std::nullopt;
}

QString LanguageName(Language language)
{
    switch (language) {
    case Language::TraditionalChinese:
        return QStringLiteral("zh_TW");
    case Language::English:
        return QStringLiteral("en");
    case Language::SimplifiedChinese:
        break;
    }
    // Simplified Chinese and any value outside the enumeration fall through to zh_CN.
    return QStringLiteral("zh_CN");
}

Language LanguageForLocale(const QString &localeName)
{
    // zh_TW.UTF-8, zh_HK.Big5HKSCS, en_IE@euro: language and territory only.
    const QString name = localeName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    // For zh_HK.Big5HKSCS the name is zh_HK, the language zh and the territory HK, giving
    // Traditional Chinese; C or POSIX is neither zh nor en and gives Simplified.
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    const QString territory = name.section(QLatin1Char('_'), 1, 1);
    if (language == QLatin1String("en"))
        return Language::English;
    if (language == QLatin1String("zh")
        && (territory == QLatin1String("TW") || territory == QLatin1String("HK") || territory == QLatin1String("MO")))
        return Language::TraditionalChinese;
    return Language::SimplifiedChinese;
}

QString MessagesLocaleName()
{
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = QString::fromLocal8Bit(qgetenv(variable));
        // A set but empty variable counts as unset, so the search moves on to the next one.
        if (!value.isEmpty())
            return value;
    }
    // With none set, C is returned, which LanguageForLocale reads as Simplified Chinese.
    return QStringLiteral("C");
}

namespace {

// What LoadTranslations installed last, removed by its next call.
QTranslator *programTexts = nullptr;
QTranslator *qtTexts = nullptr;

void Replace(QTranslator *&installed, const QString &file)
{
    // The previous translator is removed and deleted first, so at most one of each kind is
    // installed.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    if (file.isEmpty())
        return;
    auto *translator = new QTranslator(QCoreApplication::instance());
    // A file that fails to load leaves no translator of that kind installed.
    if (translator->load(file)) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}

} // namespace

void LoadTranslations(Language language)
{
    // The program's texts are Simplified Chinese as written; the other languages are built in.
    // Qt's own English needs no translation.
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QLatin1Char('/');
    switch (language) {
    case Language::SimplifiedChinese:
        // An empty file name only removes the program translator, leaving the texts as written.
        Replace(programTexts, {});
        Replace(qtTexts, qtFolder + QStringLiteral("qtbase_zh_CN.qm"));
        break;
    case Language::TraditionalChinese:
        Replace(programTexts, QStringLiteral(":/i18n/quorin_zh_TW.qm"));
        Replace(qtTexts, qtFolder + QStringLiteral("qtbase_zh_TW.qm"));
        break;
    case Language::English:
        Replace(programTexts, QStringLiteral(":/i18n/quorin_en.qm"));
        Replace(qtTexts, {});
        break;
    }
}

ScreenMetrics PrimaryScreenMetrics()
{
    ScreenMetrics m;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen the defaults stay: 15 twips and zero size, which DecideStartup reports as
    // too small.
    if (!screen)
        return m;
    // Twips per pixel is 1440 over the logical DPI: 96 gives 15, and 120 gives 12.
    m.twipsPerPixelX = static_cast<float>(1440.0 / screen->logicalDotsPerInchX());
    m.twipsPerPixelY = static_cast<float>(1440.0 / screen->logicalDotsPerInchY());
    m.widthPixels = screen->geometry().width();
    m.heightPixels = screen->geometry().height();
    return m;
}

StartupDecision DecideStartup(const ScreenMetrics &screen)
{
    // An exact comparison against 15, on the horizontal axis only, so only a logical DPI giving
    // exactly 15 passes.
    if (screen.twipsPerPixelX != 15.0f)
        return StartupDecision::WrongDpi;
    // Width is checked before height, and either below its minimum gives TooSmall.
    if (PixelsFromTwips(screen.widthPixels, screen.twipsPerPixelX) < 930.0f)
        return StartupDecision::TooSmall;
    if (PixelsFromTwips(screen.heightPixels, screen.twipsPerPixelY) < 560.0f)
        return StartupDecision::TooSmall;
    // Only a height above 770 gets the big layout, so a 1366 × 768 screen at 96 DPI gets the small
    // one.
    return PixelsFromTwips(screen.heightPixels, screen.twipsPerPixelY) > 770.0f
        ? StartupDecision::BigLayout
        : StartupDecision::SmallLayout;
}

std::unique_ptr<MainFrm> Main(AppState &state, const ScreenMetrics &screen)
{
    switch (DecideStartup(screen)) {
    case StartupDecision::WrongDpi:
        state.prompt.Warn(DpiMessage());
        return nullptr;
    case StartupDecision::TooSmall:
        state.prompt.Warn(ResolutionMessage());
        return nullptr;
    case StartupDecision::BigLayout:
        // LayoutVariant 1 marks the big layout and 2 the small one, and the window's geometry is
        // chosen from it below.
        state.LayoutVariant = 1;
        break;
    case StartupDecision::SmallLayout:
        state.LayoutVariant = 2;
        break;
    }
    auto window = std::make_unique<MainFrm>(
        state, state.LayoutVariant == 1 ? MainFrm_Big : MainFrm_Small, screen);
    // The window is shown before it is returned and lives as long as the caller keeps the pointer.
    window->show();
    return window;
}
