/*
 * Tests how the program starts and ends: which layout or refusal the screen metrics choose, the
 * refusal messages, each window's title and size, the close question, the log window key, dragging
 * by the background, and how a locale name or the environment picks the language. Most tests build
 * an AppState on a ScriptedPrompt, which records messages and gives scripted answers, and call
 * Main with made-up screen metrics instead of the real display. Main's result is the main window,
 * or empty when it refuses. Translations, the default locale and the environment are process-wide,
 * so the tests that depend on them set them first.
 */
#include "CommIndicator.h"
#include "Main.h"
#include "MainFrm.h"
#include "AppState.h"
#include "QtUserPrompt.h"
#include "ScriptedPrompt.h"
#include "UserFormValue.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void displayDecisions_data();
    void displayDecisions();
    void refusedDisplayShowsMessageAndNoWindow();
    void windowsHaveTheirCaptionsAndSizes();
    void closeNoKeepsEverything();
    void closeYesClosesPortAndEnds();
    void logWindowKey();
    void backgroundDragAndPointerMoves();
    void languageFromTheLocale_data();
    void languageFromTheLocale();
    void languageNames();
    void qtTextsAreSimplifiedChineseInAnyLocale();
};

static ScreenMetrics Screen(float twips, int w, int h)
{
    // Both axes get the same twips per pixel.
    ScreenMetrics m;
    m.twipsPerPixelX = twips;
    m.twipsPerPixelY = twips;
    m.widthPixels = w;
    m.heightPixels = h;
    return m;
}

void TestStartup::displayDecisions_data()
{
    QTest::addColumn<float>("twips");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("decision");
    using D = StartupDecision;
    // A twip is 1/1440 inch, so 12 twips per pixel is 120 dots per inch, refused at any size; the
    // other rows use 15, that is 96.
    QTest::newRow("120 dpi on a large screen") << 12.0f << 1920 << 1080 << int(D::WrongDpi);
    // Anything narrower than 930 or lower than 560 pixels is too small; exactly 930 by 560 is
    // enough.
    QTest::newRow("929 wide") << 15.0f << 929 << 560 << int(D::TooSmall);
    QTest::newRow("559 high") << 15.0f << 1024 << 559 << int(D::TooSmall);
    QTest::newRow("930 x 560") << 15.0f << 930 << 560 << int(D::SmallLayout);
    QTest::newRow("1024 x 768") << 15.0f << 1024 << 768 << int(D::SmallLayout);
    // At 1024 wide, heights up to 770 still get the small layout and from 771 the big one.
    QTest::newRow("1024 x 770") << 15.0f << 1024 << 770 << int(D::SmallLayout);
    QTest::newRow("1024 x 771") << 15.0f << 1024 << 771 << int(D::BigLayout);
    QTest::newRow("1280 x 1024") << 15.0f << 1280 << 1024 << int(D::BigLayout);
}

void TestStartup::displayDecisions()
{
    QFETCH(float, twips);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, decision);
    // The decision is compared as an int, as the data column stores it.
    QCOMPARE(int(DecideStartup(Screen(twips, width, height))), decision);
}

void TestStartup::refusedDisplayShowsMessageAndNoWindow()
{
    ScriptedPrompt prompt;
    AppState state(prompt);
    // A refusal gives no window, shows one warning and leaves LayoutVariant at 0.
    QVERIFY(!Main(state, Screen(12, 1920, 1080)));
    QCOMPARE(prompt.shown.size(), 1);
    QCOMPARE(prompt.shown[0].look, QStringLiteral("warn"));
    // The warning's four paragraphs are separated by blank lines written as CRLF pairs.
    const QStringList parts = prompt.shown[0].text.split(QStringLiteral("\r\n\r\n"));
    QCOMPARE(parts.size(), 4);
    QVERIFY(parts[0].startsWith(QStringLiteral("应用程序检测到您的电脑的当前DPI设置为120")));
    QVERIFY(parts[1].startsWith(QStringLiteral("XP系统请按下面方法更改")));
    QVERIFY(parts[2].startsWith(QStringLiteral("Vista系统请按下面方法更改")));
    QCOMPARE(parts[3], QStringLiteral("点击确定退出应用程序。"));
    QCOMPARE(state.LayoutVariant, quint8(0));

    prompt.shown.clear();
    // 929 wide fails on width alone, though 700 high would be enough, and the port stays closed.
    QVERIFY(!Main(state, Screen(15, 929, 700)));
    QCOMPARE(prompt.Texts(QStringLiteral("warn")),
             QStringList{QStringLiteral("您的电脑显示器分辨率太低,至少需要930*560才能正常显示本程序界面,按确定退出.")});
    QVERIFY(!state.port.IsOpen());
}

void TestStartup::windowsHaveTheirCaptionsAndSizes()
{
    ScriptedPrompt prompt;
    {
        AppState state(prompt);
        auto big = Main(state, Screen(15, 1280, 1024));
        QVERIFY(big);
        // LayoutVariant is 1 for the big layout and 2 for the small; titles are compared exactly,
        // trailing spaces included.
        QCOMPARE(state.LayoutVariant, quint8(1));
        QCOMPARE(big->windowTitle(), QStringLiteral("Quorin  "));
        QCOMPARE(big->size(), QSize(934, 682));
        QCOMPARE(big->Label4->text(), QStringLiteral("未连接"));
        QCOMPARE(big->Label5->text(), QStringLiteral("QSV-416MZ"));
    }
    {
        AppState state(prompt);
        auto small = Main(state, Screen(15, 1024, 768));
        QVERIFY(small);
        QCOMPARE(state.LayoutVariant, quint8(2));
        QCOMPARE(small->windowTitle(), QStringLiteral("Quorix"));
        QCOMPARE(small->size(), QSize(927, 563));
    }
}

void TestStartup::closeNoKeepsEverything()
{
    ScriptedPrompt prompt;
    AppState state(prompt);
    int ended = 0;
    state.EndProgram = [&] { ++ended; };
    auto window = Main(state, Screen(15, 1280, 1024));
    // With a no answer the close is refused: close returns false, the window stays shown and
    // EndProgram is not called.
    prompt.yesNoAnswer = false;
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QCOMPARE(prompt.Texts(QStringLiteral("question")), QStringList{QStringLiteral("确定要退出应用程序吗？")});
    QCOMPARE(ended, 0);
}

void TestStartup::closeYesClosesPortAndEnds()
{
    // A real open port (a pseudo-terminal) shows that the unload closes it.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    // grantpt and unlockpt are needed before the slave side, named by ptsname, can be opened.
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    ScriptedPrompt prompt;
    AppState state(prompt);
    state.port.SetPortList(QStringList{QString::fromLocal8Bit(ptsname(master))});
    QVERIFY(state.port.OpenPort(QStringLiteral("1")));
    bool portOpenAtEnd = true;
    // Records the port's state at the moment the end is requested, proving it was closed before
    // that call.
    state.EndProgram = [&] { portOpenAtEnd = state.port.IsOpen(); };
    auto window = Main(state, Screen(15, 1280, 1024));
    prompt.yesNoAnswer = true;
    QVERIFY(window->close());
    QVERIFY(!portOpenAtEnd);
    QVERIFY(!state.port.IsOpen());
    ::close(master);
}

void TestStartup::logWindowKey()
{
    ScriptedPrompt prompt;
    AppState state(prompt);
    auto window = Main(state, Screen(15, 1280, 1024));
    // Shift+W sends an uppercase W, which opens nothing.
    QTest::keyClick(window.get(), 'W', Qt::ShiftModifier);
    QVERIFY(!window->LogWindow());
    QVERIFY(!state.LogWindowOpen);

    QTest::keyClick(window.get(), 'w');
    CommIndicator *first = window->LogWindow();
    QVERIFY(first);
    QVERIFY(state.LogWindowOpen);
    // A second w reuses the open log window, and only one such top-level window exists.
    QTest::keyClick(window.get(), 'w');
    QCOMPARE(window->LogWindow(), first);
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.begin(), windows.end(),
                           [](QWidget *w) { return qobject_cast<CommIndicator *>(w) != nullptr; }),
             1);
}

void TestStartup::backgroundDragAndPointerMoves()
{
    ScriptedPrompt prompt;
    AppState state(prompt);
    auto window = Main(state, Screen(15, 1280, 1024));
    window->move(100, 100);
    QSignalSpy moved(window.get(), &MainFrm::BackgroundPointerMoved);

    // Find a bare background point.
    QPoint bare(5, 5);
    // childAt gives null only where no child widget lies, so the point is bare background.
    QVERIFY(!window->childAt(bare));

    QTest::mouseMove(window.get(), bare);
    // At least one, as more than one move event may arrive.
    QVERIFY(moved.count() >= 1);
    QCOMPARE(window->pos(), QPoint(100, 100));

    const QPoint before = window->pos();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, bare);
    QVERIFY(window->IsDragging());
    // QTest::mouseMove reports no held button, so the drag is sent as a built event with the left
    // button held.
    QMouseEvent drag(QEvent::MouseMove, QPointF(bare + QPoint(30, 20)),
                     QPointF(window->mapToGlobal(bare) + QPoint(30, 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drag);
    // The window follows the pointer by the same offset.
    QCOMPARE(window->pos(), before + QPoint(30, 20));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, bare);
    QVERIFY(!window->IsDragging());

    window->showMaximized();
    // Offscreen the maximize may not take effect, so this part runs only when it did; a maximized
    // window reports no background pointer moves.
    if (window->isMaximized()) {
        const int count = moved.count();
        QTest::mouseMove(window.get(), QPoint(6, 6));
        QCOMPARE(moved.count(), count);
    }
}

void TestStartup::languageFromTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Language>("language");
    // zh_SG counts as Simplified, zh_HK and zh_MO as Traditional; the encoding and the @euro
    // modifier play no part.
    QTest::newRow("zh_CN") << QStringLiteral("zh_CN.UTF-8") << Language::SimplifiedChinese;
    QTest::newRow("zh_SG") << QStringLiteral("zh_SG.GBK") << Language::SimplifiedChinese;
    QTest::newRow("zh_TW") << QStringLiteral("zh_TW.UTF-8") << Language::TraditionalChinese;
    QTest::newRow("zh_HK") << QStringLiteral("zh_HK.BIG5-HKSCS") << Language::TraditionalChinese;
    QTest::newRow("zh_MO") << QStringLiteral("zh_MO") << Language::TraditionalChinese;
    QTest::newRow("en_US") << QStringLiteral("en_US.UTF-8") << Language::English;
    QTest::newRow("en_GB") << QStringLiteral("en_GB") << Language::English;
    QTest::newRow("en_IE@euro") << QStringLiteral("en_IE@euro") << Language::English;
    // Any other language, C, POSIX and an empty name fall back to Simplified Chinese.
    QTest::newRow("de_DE") << QStringLiteral("de_DE.UTF-8") << Language::SimplifiedChinese;
    QTest::newRow("ms_MY") << QStringLiteral("ms_MY.UTF-8") << Language::SimplifiedChinese;
    QTest::newRow("C") << QStringLiteral("C") << Language::SimplifiedChinese;
    QTest::newRow("C.UTF-8") << QStringLiteral("C.UTF-8") << Language::SimplifiedChinese;
    QTest::newRow("POSIX") << QStringLiteral("POSIX") << Language::SimplifiedChinese;
    QTest::newRow("empty") << QString() << Language::SimplifiedChinese;
}

void TestStartup::languageFromTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(Language, language);
    QCOMPARE(LanguageForLocale(locale), language);
}

// --lang's names, and the locale of messages that stands for the system's language.
void TestStartup::languageNames()
{
    // Each name maps back to its own language.
    for (Language language : {Language::SimplifiedChinese, Language::TraditionalChinese, Language::English})
        QCOMPARE(LanguageNamed(LanguageName(language)), std::optional<Language>(language));
    QCOMPARE(LanguageName(Language::TraditionalChinese), QStringLiteral("zh_TW"));
    // Only the exact names are accepted: not a bare zh, another region, upper case, an empty name
    // or another language.
    for (const char *name : {"zh", "zh_HK", "en_US", "EN", "", "de"})
        QVERIFY2(!LanguageNamed(QString::fromLatin1(name)), name);

    // Saved so they can be set back afterwards; the order checked is LC_ALL, then LC_MESSAGES,
    // then LANG, with an empty LC_ALL skipped and C when none is set.
    const QByteArray all = qgetenv("LC_ALL"), messages = qgetenv("LC_MESSAGES"), lang = qgetenv("LANG");
    qputenv("LC_ALL", "");
    qputenv("LC_MESSAGES", "zh_HK.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
    QCOMPARE(MessagesLocaleName(), QStringLiteral("zh_HK.UTF-8"));
    qputenv("LC_ALL", "C");
    QCOMPARE(MessagesLocaleName(), QStringLiteral("C"));
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    QCOMPARE(MessagesLocaleName(), QStringLiteral("en_US.UTF-8"));
    qunsetenv("LANG");
    QCOMPARE(MessagesLocaleName(), QStringLiteral("C"));
    qputenv("LC_ALL", all);
    qputenv("LC_MESSAGES", messages);
    qputenv("LANG", lang);
}

void TestStartup::qtTextsAreSimplifiedChineseInAnyLocale()
{
    // An English default locale, yet Qt's own captions must follow the loaded Simplified Chinese
    // translation.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    LoadTranslations(Language::SimplifiedChinese);

    QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
    // startsWith, since a caption may carry its key after the word.
    QVERIFY2(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")),
             qPrintable(box.button(QMessageBox::Yes)->text()));
    QVERIFY(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("否")));
    QVERIFY(box.button(QMessageBox::Ok)->text().startsWith(QStringLiteral("确定")));

    QString cancelText, listText;
    // Armed before SaveFileName, whose dialog blocks; it reads the Cancel caption and the
    // file-type list of Qt's own dialog, then rejects it.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        if (const auto *buttons = dialog->findChild<QDialogButtonBox *>())
            cancelText = buttons->button(QDialogButtonBox::Cancel)->text();
        if (const auto *list = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
            listText = list->currentText();
        dialog->reject();
    });
    QtUserPrompt prompt;
    // A rejected dialog gives an empty name.
    QVERIFY(prompt.SaveFileName(nullptr, QStringLiteral("保存配置文件"), QDir::tempPath(), SettingsFileFilter())
                .isEmpty());
    QCOMPARE(cancelText, QStringLiteral("取消"));
    // The filter text is compared exactly, trailing spaces included.
    QCOMPARE(listText, QStringLiteral("音响配置文件 (*.txt)       "));
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
