#pragma once

#include <QString>
#include <memory>
#include <optional>

class MainFrm;
struct AppState;

// Names the program for Qt. No display name: Qt would append it to every window's caption.
void ConfigureApplication();
// The languages the editor speaks. Simplified Chinese is the texts' own, the others translations.
enum class Language { SimplifiedChinese, TraditionalChinese, English };

// --lang's names: "zh_CN", "zh_TW" or "en"; none for anything else.
std::optional<Language> LanguageNamed(const QString &name);
QString LanguageName(Language language);
// A locale's name as the system gives it (zh_HK.UTF-8, en_GB, C, POSIX, ...): Taiwan, Hong Kong
// and Macau read Traditional Chinese, every English locale English, every other Simplified Chinese.
Language LanguageForLocale(const QString &localeName);
// The locale that names the language of messages: LC_ALL, else LC_MESSAGES, else LANG.
QString MessagesLocaleName();

// Installs the program's texts and Qt's own (message box buttons, file dialogs) in one language,
// replacing those a previous call installed. Windows made afterwards speak it.
void LoadTranslations(Language language);

// What the display reports, in the units the start-up checks work in.
struct ScreenMetrics
{
    float twipsPerPixelX = 15;
    float twipsPerPixelY = 15;
    int widthPixels = 0;
    int heightPixels = 0;
};

// The primary screen as Qt reports it: twips per pixel from the logical DPI,
// the size in device-independent pixels.
ScreenMetrics PrimaryScreenMetrics();

enum class StartupDecision { WrongDpi, TooSmall, BigLayout, SmallLayout };
StartupDecision DecideStartup(const ScreenMetrics &screen);

// The entry point: checks the display, then creates and shows one main window,
// or tells the user why it cannot and returns none.
std::unique_ptr<MainFrm> Main(AppState &state, const ScreenMetrics &screen);
