/*
 * Shows the shared communication log in a separate resizable window that polls AppState every 200
 * milliseconds. While an instance exists it keeps state.LogWindowOpen set, which the CommLog
 * functions check before recording anything. The text itself lives in state.CommLog, so a
 * double-click clears that string and the next poll redraws. A context menu offers copying,
 * select-all and saving the shown text.
 */
#include "CommIndicator.h"

#include "AppState.h"
#include "CommLog.h"
#include "UserPrompt.h"

#include <QDir>
#include <QEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace {
constexpr qsizetype MaxLogLength = 60000;
}

CommIndicator::CommIndicator(AppState &state, QWidget *parent)
    : QWidget(parent, Qt::Window), state(state), text1(new QPlainTextEdit(this))
{
    // Closing deletes the window, so the destructor runs and recording stops.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("通信指示器  双击清空显示  可拉长或宽"));
    text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text1->viewport()->installEventFilter(this);
    text1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(text1, &QWidget::customContextMenuRequested, this, &CommIndicator::ShowMenu);
    resize(420, 360);

    state.LogWindowOpen = true;
    timer1.setInterval(200);
    connect(&timer1, &QTimer::timeout, this, &CommIndicator::Timer1_Timer);
    timer1.start();
}

CommIndicator::~CommIndicator()
{
    state.LogWindowOpen = false;
}

void CommIndicator::Timer1_Timer()
{
    // Only the length is compared, so a change that keeps the length the same is not redrawn until
    // the length next changes.
    if (state.CommLog.size() == LastShownLength)
        return;
    // Past 60000 characters both the box and the log are emptied, so the shown log starts again
    // instead of growing.
    if (state.CommLog.size() > MaxLogLength) {
        text1->clear();
        state.CommLog.clear();
    }
    text1->setPlainText(state.CommLog);
    text1->moveCursor(QTextCursor::End);
    text1->verticalScrollBar()->setValue(text1->verticalScrollBar()->maximum());
    LastShownLength = state.CommLog.size();
}

void CommIndicator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the text box, so it is stretched over the whole window on every resize.
    text1->setGeometry(0, 0, width(), height());
}

bool CommIndicator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == text1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        state.CommLog.clear();
        // The double-click is consumed, so the box does not also select the word under the
        // pointer.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CommIndicator::ShowMenu(const QPoint &pos)
{
    QMenu menu(this);
    // Copy is enabled only while the box has a selection.
    menu.addAction(tr("复制"), text1, &QPlainTextEdit::copy)->setEnabled(text1->textCursor().hasSelection());
    menu.addAction(tr("全选"), text1, &QPlainTextEdit::selectAll);
    menu.addSeparator();
    menu.addAction(tr("保存到文件..."), this, &CommIndicator::SaveToFile);
    menu.exec(text1->viewport()->mapToGlobal(pos));
}

void CommIndicator::SaveToFile()
{
    // Saves what the box shows, which can lag the log by up to one poll.
    const QString text = text1->toPlainText();
    QString path = state.prompt.SaveFileName(this, tr("保存通信记录"), QDir::homePath(),
                                             tr("文本文件 (*.txt)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    if (!SaveLogText(path, text))
        state.prompt.Critical(tr("无法保存通信记录：%1").arg(QDir::toNativeSeparators(path)));
}
