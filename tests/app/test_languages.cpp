// The editor in each of its languages: every window, menu and message it can show here speaks
// that language only, and every caption fits its control. Run at display scales 1, 1.25, 1.5 and 2.
#include "Artwork.h"
#include "C_Button.h"
#include "C_Option.h"
#include "C_OptionEx.h"
#include "CommIndicator.h"
#include "CommLog.h"
#include "CompareWindow.h"
#include "EditorFixture.h"
#include "QtUserPrompt.h"
#include "UserFormValue.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Characters of the Simplified source texts that Traditional Chinese writes otherwise, and the
// Traditional forms its translation uses instead: either in the other window is a slip.
const QString SimplifiedOnly = QStringLiteral(
    "与个为乐从传体击务动励号吗启响处复双变宽导将属应开当录择据数断无时显机权标检没测浏点电确级统"
    "编脑规览认议记设话误请读调较辅辑输边运还连选钮销错键长项验况");
// Foreign checks Simplified Chinese windows against this list and Traditional ones against
// SimplifiedOnly, so a character placed in both lists would be flagged in either.
const QString TraditionalOnly = QStringLiteral(
    "並個偵傳儲內兩動勵匯啟嗎執寬將從復應擇斷時樂標機檔權沒況測瀏為無確統線編腦與號螢製複覽訊記設"
    "誤調請證議讀變資較輔輯輸連進選還邊鈕錄錯鍵長開階電響項預顯風驗麥後籤結");

// Covers CJK radicals through the unified ideographs, which takes in CJK punctuation, plus the
// compatibility ideographs, compatibility forms and half- and fullwidth forms; so a fullwidth
// comma in an English text counts as foreign.
bool IsCjk(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F)
        || (u >= 0xFF00 && u <= 0xFFEF);
}

// The characters of a text that belong to another language than the window's.
QString Foreign(Language language, const QString &text)
{
    QString found;
    // Each foreign character is reported once, in order of first appearance; in a Chinese window
    // Latin letters and digits never count.
    for (QChar c : text) {
        const bool foreign = language == Language::English ? IsCjk(c)
            : language == Language::TraditionalChinese   ? SimplifiedOnly.contains(c)
                                                         : TraditionalOnly.contains(c);
        if (foreign && !found.contains(c))
            found += c;
    }
    return found;
}

// Every text a window and the widgets in it show, their tips and menus included.
QStringList ShownTexts(QWidget *top)
{
    // findChildren searches the whole tree, so nested widgets count; the window itself is put
    // first for its own title and tip.
    QList<QWidget *> widgets = top->findChildren<QWidget *>();
    widgets.prepend(top);
    QStringList texts;
    for (QWidget *w : widgets) {
        texts << w->windowTitle() << w->toolTip();
        if (auto *label = qobject_cast<QLabel *>(w))
            texts << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            texts << button->text();
        else if (auto *button = qobject_cast<C_Button *>(w))
            texts << button->Caption();
        else if (auto *option = qobject_cast<C_Option *>(w))
            texts << option->Caption();
        else if (auto *box = qobject_cast<QLineEdit *>(w))
            texts << box->text() << box->placeholderText();
        else if (auto *box = qobject_cast<QPlainTextEdit *>(w))
            texts << box->toPlainText();
        else if (auto *list = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < list->count(); ++i)
                texts << list->itemText(i);
        // Not part of the chain above, so any item view, a combo box's list included, also gives
        // its column headers.
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model())
            for (int column = 0; column < view->model()->columnCount(); ++column)
                texts << view->model()->headerData(column, Qt::Horizontal).toString();
        // A menu's entries are its actions, so this picks up a QMenu's items and their tips.
        for (const QAction *action : w->actions())
            texts << action->text() << action->toolTip();
    }
    // Unset titles and tips are empty strings and would otherwise fill the list.
    texts.removeAll(QString());
    return texts;
}

// The texts among these that are not the window's language, each with its slips.
QStringList Mixed(Language language, const QStringList &texts)
{
    // Each entry is the whole text followed by its foreign characters in brackets.
    QStringList mixed;
    for (const QString &text : texts)
        if (const QString foreign = Foreign(language, text); !foreign.isEmpty())
            mixed << QStringLiteral("%1 [%2]").arg(text, foreign);
    return mixed;
}

QString Overflow(const QWidget *control, const QString &text, int advance, int room)
{
    // One report line, for example: okButton "Save": 48 pixels in 40.
    return QStringLiteral("%1 \"%2\": %3 pixels in %4").arg(control->objectName(), text).arg(advance).arg(room);
}

// The captions wider than the room their control gives them: labels, the skinned buttons'
// and options' captions, push buttons.
QStringList Overflowing(QWidget *top)
{
    QStringList found;
    for (QWidget *w : top->findChildren<QWidget *>()) {
        // Only controls visible on the current page are measured, which is why the caller flips
        // through the pages.
        if (!w->isVisibleTo(top))
            continue;
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty()) {
            // Room is the contents width less the margin on both sides; each line of a multi-line
            // text is measured on its own, and a word-wrapped label is never reported.
            const int room = label->contentsRect().width() - 2 * std::max(0, label->margin());
            for (const QString &line : label->text().split(QLatin1Char('\n'))) {
                const int advance = label->fontMetrics().horizontalAdvance(line);
                if (!label->wordWrap() && advance > room)
                    found << Overflow(label, line, advance, room);
            }
        } else if (auto *button = qobject_cast<C_Button *>(w)) {
            // Skinned captions are measured with the font and area the control reports for its
            // caption, not the widget's own font and width.
            const int advance = QFontMetrics(button->CaptionFont()).horizontalAdvance(button->Caption());
            if (advance > button->CaptionArea().width())
                found << Overflow(button, button->Caption(), advance, button->CaptionArea().width());
        } else if (auto *option = qobject_cast<C_Option *>(w)) {
            const int advance = QFontMetrics(option->CaptionFont()).horizontalAdvance(option->Caption());
            if (advance > option->CaptionArea().width())
                found << Overflow(option, option->Caption(), advance, option->CaptionArea().width());
        } else if (auto *button = qobject_cast<QAbstractButton *>(w); button && !button->text().isEmpty()) {
            // Push buttons are judged by their size hint, which adds the style's padding to the
            // text.
            if (button->sizeHint().width() > button->width())
                found << Overflow(button, button->text(), button->sizeHint().width(), button->width());
        }
    }
    return found;
}

// Runs check on the modal dialog or pop-up menu that the next step opens, then closes it.
void OnNextPopup(const std::function<void(QWidget *)> &check)
{
    // A zero-delay timer fires on the next pass of an event loop, which is the nested loop run by
    // the modal dialog or menu that the caller's next step opens; so this must come before that
    // step, which blocks until the popup closes.
    QTimer::singleShot(0, [check] {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            popup = QApplication::activeModalWidget();
        QVERIFY(popup);
        check(popup);
        // Closing ends that nested loop and lets the blocked call return.
        popup->close();
    });
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives empty bytes, so a comparison with it fails instead of
    // stopping the run.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestLanguages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyWindowInOneLanguage_data();
    void everyWindowInOneLanguage();
    void qtDialogsInTheSameLanguage_data();
    void qtDialogsInTheSameLanguage();

private:
    // Holds every file the tests write; it and its contents go when the test object does.
    QTemporaryDir dir;
    // Settings saved once in Simplified Chinese; each language's save is compared with them byte
    // for byte.
    QByteArray savedInSimplified;
};

void TestLanguages::initTestCase()
{
    QVERIFY(dir.isValid());
    EditorFixture f(MainFrm_Big, {}, Language::SimplifiedChinese);
    // The scripted prompt answers the next file dialog with this path; C_Button1_Click(3) is the
    // save step, as its later uses show.
    f.prompt.fileAnswers.enqueue(dir.filePath(QStringLiteral("zh_CN.txt")));
    f.window->C_Button1_Click(3);
    savedInSimplified = FileBytes(dir.filePath(QStringLiteral("zh_CN.txt")));
    // Checks the first lines of the file, with CRLF line ends.
    QVERIFY(savedInSimplified.startsWith("[Main]\r\nType=QSV-416MZ\r\n"));
}

void TestLanguages::everyWindowInOneLanguage_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<bool>("big");
    // Six rows: each language with each layout.
    for (Language language : {Language::SimplifiedChinese, Language::TraditionalChinese, Language::English}) {
        const QByteArray name = LanguageName(language).toLatin1();
        QTest::newRow(name + " MainFrm_Big") << language << true;
        QTest::newRow(name + " MainFrm_Small") << language << false;
    }
}

// Texts and overflow reports are gathered from every window, message and menu and checked once at
// the end, so one failure lists every slip together.
void TestLanguages::everyWindowInOneLanguage()
{
    QFETCH(Language, language);
    QFETCH(bool, big);
    const LayoutGeometry &geometry = big ? MainFrm_Big : MainFrm_Small;
    EditorFixture f(geometry, {}, language);
    MainFrm &w = *f.window;
    QStringList texts, overflowing;

    // The background's titles and row captions.
    for (const PaintedCaption &caption : BackgroundCaptions(geometry)) {
        // Background captions are painted, not widgets, so ShownTexts and Overflowing cannot find
        // them.
        texts << caption.text;
        const int advance = QFontMetrics(caption.font).horizontalAdvance(caption.text);
        if (advance > caption.rect.width())
            overflowing << QStringLiteral("background \"%1\": %2 pixels in %3")
                               .arg(caption.text).arg(advance).arg(caption.rect.width());
    }
    // Both pages of the music and of the effect panel, and every state of the status line.
    for (int page = 0; page < 2; ++page) {
        // Page 0 with list entry 0, then page 1 with entry 2.
        w.C_Option1_OptionClick(page);
        w.C_ComboBox3_ItemClick(2 * page);
        texts << ShownTexts(&w);
        overflowing << Overflowing(&w);
    }
    for (LinkStatus status : {LinkStatus::Connected, LinkStatus::WrongModel, LinkStatus::NotConnected}) {
        // Each status text goes into the status label and the window is measured again, since
        // their widths differ.
        w.Label4->setText(MainFrm::StatusText(status));
        texts << w.Label4->text();
        overflowing << Overflowing(&w);
    }
    // A refused port leaves its message in the status label's tip, read next.
    emit f.state.port.PermissionDenied(QStringLiteral("/dev/ttyS0"));
    texts << w.Label4->toolTip();

    // The messages: nothing connected, the reset, refused files, the close question, the display checks.
    w.C_OptionEx3_OptionClick(0);
    w.C_OptionEx3_OptionClick(2);
    w.C_Button1_Click(0);
    w.C_Button1_Click(1);
    w.CompareWithUnit();
    // Named without an extension, for example en-big; the save adds .txt, as the comparison below
    // expects.
    const QString saved = dir.filePath(LanguageName(language) + (big ? QStringLiteral("-big") : QStringLiteral("-small")));
    f.prompt.fileAnswers.enqueue(saved);
    w.C_Button1_Click(3);
    // Settings files are the same bytes in every language.
    QCOMPARE(FileBytes(saved + QStringLiteral(".txt")), savedInSimplified);
    // Writes the content to one file, queues it as the answer to the open dialog and clicks the
    // open step. The third call puts 3 in front of the saved value of Music2.5, so a saved 5 would
    // read 35.
    const auto import = [&](const QByteArray &content) {
        const QString path = dir.filePath(QStringLiteral("import.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        f.prompt.fileAnswers.enqueue(path);
        w.C_Button1_Click(2);
    };
    import("[Main]\r\nType=QSV-416\r\n");
    import("[Main]\r\nType=QSV-416MZ\r\n");
    import(QByteArray(savedInSimplified).replace("Music2.5=", "Music2.5=3"));
    // A folder that does not exist makes this save fail.
    f.prompt.fileAnswers.enqueue(dir.filePath(QStringLiteral("no/such/folder/a.txt")));
    w.C_Button1_Click(3);
    w.close();
    // With the window closed, startup runs on two refused displays: 12 twips per pixel is 120 dots
    // per inch, and 800 by 600 is under the smallest size; each gives a warning and no window.
    Main(f.state, ScreenMetrics{12, 12, 1280, 1024});
    Main(f.state, ScreenMetrics{15, 15, 800, 600});
    // Seven warnings, five file dialogs, four refusals, the question.
    QCOMPARE(f.prompt.Texts(QStringLiteral("warn")).size(), 7);
    QCOMPARE(f.prompt.Texts(QStringLiteral("critical")).size(), 4);
    QCOMPARE(f.prompt.shown.size(), 17);
    for (const MessageLog::Shown &shown : f.prompt.shown)
        texts << shown.text;
    // The filter line of the last file dialog is a shown text too.
    texts << f.prompt.lastDialogFilter;

    // The background menu.
    OnNextPopup([&](QWidget *menu) {
        texts << ShownTexts(menu);
        QCOMPARE(menu->actions().size(), 8);
    });
    // The menu check above is armed before this event, because the menu blocks while it is open.
    QContextMenuEvent background(QContextMenuEvent::Mouse, QPoint(4, 4), w.mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(&w, &background);

    // The comparison, with and without differences.
    w.C_OptionEx3[1]->SetValue(true);
    // The value set just above differs from the saved file, giving exactly one difference; TakeAll
    // then removes it, and the summary is read in that state.
    f.prompt.fileAnswers.enqueue(saved + QStringLiteral(".txt"));
    w.CompareWithFile();
    CompareWindow *compare = w.Comparison();
    QVERIFY(compare);
    QVERIFY(QTest::qWaitForWindowExposed(compare));
    QCOMPARE(compare->Differences().size(), 1);
    texts << ShownTexts(compare);
    overflowing << Overflowing(compare);
    compare->TakeAll();
    texts << compare->Summary()->text();

    // The traffic log with a frame, the heartbeat and an answer; its menu and its file.
    QTest::keyClick(&w, 'w');
    // The w key typed above opens the log window.
    CommIndicator *log = w.LogWindow();
    QVERIFY(log);
    QVERIFY(QTest::qWaitForWindowExposed(log));
    const quint8 frame[6] = {0xCD, 0x01, 0x00, 0x03, 0x05, 0x00};
    LogSentFrame(f.state, frame);
    LogSyncByte(f.state);
    LogReceivedByte(f.state, 0x0A);
    auto *text = log->findChild<QPlainTextEdit *>();
    // The log fills through the event loop, so this retries until the frame appears.
    QTRY_VERIFY(text->toPlainText().contains(QStringLiteral("CD,01,00,03,05,00")));
    const QStringList lines = text->toPlainText().split(QStringLiteral("\n"));
    // The frame, the heartbeat and the answer take the last three lines, each after a colon; the
    // sync byte shows as FC.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[1].endsWith(QStringLiteral(": CD,01,00,03,05,00")));
    QVERIFY(lines[2].contains(QStringLiteral(": FC ")));
    QVERIFY(lines[3].endsWith(QStringLiteral(": 0A")));
    texts << ShownTexts(log);
    f.prompt.fileAnswers.enqueue(dir.filePath(QStringLiteral("no/such/folder/log.txt")));
    const qsizetype shownBefore = f.prompt.shown.size();
    OnNextPopup([&](QWidget *menu) {
        texts << ShownTexts(menu);
        QCOMPARE(menu->actions().size(), 4);
        // The last entry saves the log; the queued answer names a missing folder, so the save is
        // refused.
        menu->actions().last()->trigger();
    });
    emit text->customContextMenuRequested(QPoint(4, 4));
    QCOMPARE(f.prompt.shown.size(), shownBefore + 2);  // the save dialog and its refusal
    for (const MessageLog::Shown &shown : f.prompt.shown.mid(shownBefore))
        texts << shown.text;
    texts << f.prompt.lastDialogFilter;

    // Mixed runs a second time only to print the offending texts.
    QVERIFY2(Mixed(language, texts).isEmpty(), qPrintable(Mixed(language, texts).join(QLatin1Char('\n'))));
    // The same window is measured several times, so one overflow could be reported once per pass.
    overflowing.removeDuplicates();
    QVERIFY2(overflowing.isEmpty(), qPrintable(overflowing.join(QLatin1Char('\n'))));
}

void TestLanguages::qtDialogsInTheSameLanguage_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("zh_CN") << Language::SimplifiedChinese << QStringLiteral("确定") << QStringLiteral("是")
                           << QStringLiteral("取消");
    QTest::newRow("zh_TW") << Language::TraditionalChinese << QStringLiteral("確定") << QStringLiteral("是")
                           << QStringLiteral("取消");
    QTest::newRow("en") << Language::English << QStringLiteral("OK") << QStringLiteral("Yes")
                        << QStringLiteral("Cancel");
}

// Qt's own message boxes and file dialog, as the editor opens them.
void TestLanguages::qtDialogsInTheSameLanguage()
{
    QFETCH(Language, language);
    QFETCH(QString, ok);
    QFETCH(QString, yes);
    QFETCH(QString, cancel);
    // Whatever the system's locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Translations load after the German default is set, so the captions checked below come from
    // the chosen language and not from the locale.
    LoadTranslations(language);
    QtUserPrompt prompt;
    QStringList texts, buttons;
    // Gathers each dialog's texts and its button captions with the shortcut marks removed, so &Yes
    // reads Yes.
    const auto look = [&](QWidget *dialog) {
        texts << ShownTexts(dialog);
        for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            buttons << button->text().remove(QLatin1Char('&'));
    };

    OnNextPopup(look);
    prompt.Warn(QStringLiteral("-"));
    OnNextPopup(look);
    // Closing the question is not a yes, so AskYesNo returns false.
    QVERIFY(!prompt.AskYesNo(QStringLiteral("-")));
    const QTemporaryDir empty;
    OnNextPopup(look);
    // A closed file dialog gives an empty name.
    QVERIFY(prompt.OpenFileName(nullptr, QStringLiteral("-"), empty.path(), SettingsFileFilter()).isEmpty());
    OnNextPopup(look);
    QVERIFY(prompt.SaveFileName(nullptr, QStringLiteral("-"), empty.path(), SettingsFileFilter()).isEmpty());

    // Chinese captions may carry their key after the word: 确定(&O).
    for (const QString &expected : {ok, yes, cancel})
        QVERIFY2(std::any_of(buttons.cbegin(), buttons.cend(),
                             [&](const QString &button) { return button.startsWith(expected); }),
                 qPrintable(expected + QStringLiteral(" among ") + buttons.join(QLatin1Char('|'))));
    QVERIFY2(Mixed(language, texts).isEmpty(), qPrintable(Mixed(language, texts).join(QLatin1Char('\n'))));
    // Puts the default back for the rows that follow.
    QLocale::setDefault(QLocale::system());
}

// Runs each private slot in declaration order, the data-driven ones once per row.
QTEST_MAIN(TestLanguages)
#include "test_languages.moc"
