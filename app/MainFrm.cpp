/*
 * Implements the main window's behaviour: a fixed-size widget painted with the cached background.
 * It is dragged by its background, closes only after the user confirms, and opens the
 * communication log window on the w key. Construction runs its set-up steps in one fixed sequence
 * after the members are built from the shared state, geometry and screen data.
 */
#include "MainFrm.h"

#include "AppState.h"
#include "Artwork.h"
#include "CommIndicator.h"
#include "UserPrompt.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

MainFrm::MainFrm(AppState &state, const LayoutGeometry &geometry, const ScreenMetrics &screen,
                 QWidget *parent)
    : QWidget(parent),
      Commands(state),
      Connection(state, Commands),
      state(state),
      geometry(geometry),
      screen(screen),
      layout(DescribeMainFrm(geometry))
{
    setWindowTitle(QString::fromUtf8(geometry.caption));
    // The size comes from the layout geometry, and the window cannot be resized.
    setFixedSize(geometry.clientSize);
    // Mouse tracking delivers moves without a pressed button, so the background-pointer signal
    // fires on hover too.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    CreateControls();
    ApplyLayout();
    ConnectHandlers();
    ConnectLink();
    Form_Load();
    SetUpUndo();
}

MainFrm::~MainFrm()
{
    delete logWindow;
}

CommIndicator *MainFrm::LogWindow() const
{
    return logWindow;
}

void MainFrm::closeEvent(QCloseEvent *event)
{
    // Refusing keeps the window open and skips Unload.
    if (!state.prompt.AskYesNo(tr("确定要退出应用程序吗？"))) {
        event->ignore();
        return;
    }
    event->accept();
    Unload();
}

void MainFrm::Unload()
{
    // The port is closed before the end-of-program callback, which is called only if set.
    state.port.ClosePort();
    if (state.EndProgram)
        state.EndProgram();
}

void MainFrm::keyPressEvent(QKeyEvent *event)
{
    // Only the lower-case letter, as the key's text, opens the log; every other key is handled as
    // usual.
    if (event->text() == QLatin1String("w")) {
        ShowLogWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainFrm::ShowLogWindow()
{
    // The log window gets no parent, so it stands as its own top-level window; a new one is made
    // only when none exists.
    if (!logWindow)
        logWindow = new CommIndicator(state);
    logWindow->show();
    logWindow->raise();
    logWindow->activateWindow();
}

bool MainFrm::OnBackground(const QPoint &pos) const
{
    return childAt(pos) == nullptr;
}

void MainFrm::mousePressEvent(QMouseEvent *event)
{
    // Only the left button moves the window; the right one opens the background menu.
    if (event->button() != Qt::LeftButton || !OnBackground(event->position().toPoint()))
        return;
    // Positions are kept in global coordinates, since the window moves under the pointer during a
    // drag.
    const QPoint global = event->globalPosition().toPoint();
    DragLastX = global.x();
    DragLastY = global.y();
    isDragging = true;
    // Wayland lets only the compositor move windows.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && windowHandle()) {
        // The compositor does the moving, so the window's own dragging is switched off and later
        // mouse moves do not shift it a second time.
        isDragging = false;
        windowHandle()->startSystemMove();
    }
}

void MainFrm::mouseMoveEvent(QMouseEvent *event)
{
    if (isMaximized())
        return;
    // The press grabbed the mouse, so a drag keeps its moves even over a control.
    if (!isDragging && !OnBackground(event->position().toPoint()))
        return;
    const QPoint global = event->globalPosition().toPoint();
    if (isDragging) {
        // Each move shifts the window by the pointer's travel since the last one: going from (100,
        // 200) to (105, 198) moves it 5 right and 2 up.
        move(pos() + QPoint(global.x() - DragLastX, global.y() - DragLastY));
        DragLastX = global.x();
        DragLastY = global.y();
    }
    // Emitted both for hovering over the background and for every move during a drag.
    emit BackgroundPointerMoved();
}

void MainFrm::mouseReleaseEvent(QMouseEvent *)
{
    isDragging = false;
}

void MainFrm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The background is painted once per geometry and pixel ratio, then taken from the cache.
    painter.drawPixmap(0, 0, BackgroundPicture(geometry, devicePixelRatioF()));
}
