/*
 * The main window stacks a busy page, a start-up failure label and at most one application frame,
 * and shows one of them at a time. On construction it takes a size of at most 900×640 that fits
 * the screen's available area, and keeps that area as m_room. When the program shows the window,
 * and again at its first expose, the window and its native frame are re-fitted into the room;
 * after that m_room is cleared and the user's sizes stand. With a close handler set, a close
 * request is ignored and passed to the handler instead.
 */
#include "ui/common/app_window.h"

#include "ui/common/busy_indicator.h"
#include "ui/common/guarded_start.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QMargins>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace mivor::ui {

AppWindow::AppWindow(QWidget* parent)
    : QMainWindow(parent), m_pages(new QStackedWidget(this)), m_busyPage(new QWidget), m_failureLabel(new QLabel) {
    setObjectName(QStringLiteral("appWindow"));
    setWindowTitle(QStringLiteral("Mivor"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));

    auto* busyLayout = new QVBoxLayout(m_busyPage);
    busyLayout->addWidget(new BusyIndicator(m_busyPage), 0, Qt::AlignCenter);
    m_busyPage->setObjectName(QStringLiteral("busyPage"));

    m_failureLabel->setObjectName(QStringLiteral("startupFailureLabel"));
    // The failure text may quote the worker or the service: never markup.
    m_failureLabel->setTextFormat(Qt::PlainText);
    m_failureLabel->setAlignment(Qt::AlignCenter);
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_pages->addWidget(m_busyPage);
    m_pages->addWidget(m_failureLabel);
    setCentralWidget(m_pages);
    if (const QScreen* shown = screen(); shown != nullptr) {
        fitInto(shown->availableGeometry());
    } else {
        // Without a screen no room is kept, so every later fit returns early.
        resize(firstSize(QRect()));
    }
    showBusy();
}

QSize AppWindow::firstSize(const QRect& available) {
    const QSize preferred(900, 640);
    // For example, an available area of 800×600 gives 800×600, one of 1920×1080 gives 900×640, and
    // an invalid rect gives 900×640.
    return available.isValid() ? preferred.boundedTo(available.size()) : preferred;
}

void AppWindow::fitInto(const QRect& available) {
    m_room = available;
    resize(firstSize(available));
    fitFrameIntoRoom();
}

void AppWindow::fitFrameIntoRoom() {
    if (!m_room.isValid()) {
        return;
    }
    // The native window's frame, which is up to date as soon as the window
    // manager has framed it (QWidget's copy follows only at a move).
    const QWindow* handle = windowHandle();
    const QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
    const QSize frameExtra(frame.left() + frame.right(), frame.top() + frame.bottom());
    // For example, a room of 800×600, frame margins adding up to 16 wide and 40 tall, and a window
    // of 800×600 give an inner size of 784×560.
    const QSize inner = size().boundedTo(m_room.size() - frameExtra);
    if (inner != size()) {
        resize(inner);
    }
    const QSize outer = inner + frameExtra;
    // The max keeps each upper bound from falling below the room's edge. With a room from x 0 to
    // 799 and an outer width of 800, the bound is 0, so x is forced to 0.
    move(std::clamp(x(), m_room.left(), std::max(m_room.left(), m_room.right() + 1 - outer.width())),
         std::clamp(y(), m_room.top(), std::max(m_room.top(), m_room.bottom() + 1 - outer.height())));
}

void AppWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system; only a show made by the program refits.
    if (!m_room.isValid() || event->spontaneous()) {
        return;
    }
    fitFrameIntoRoom();
    if (QWindow* handle = windowHandle(); handle != nullptr) {
        // The filter goes on the native window because that is where Expose is delivered.
        handle->installEventFilter(this);
    }
}

bool AppWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && m_room.isValid() &&
        windowHandle()->isExposed()) {
        // Shown, and framed if a window manager frames it: the last fit
        // into the room. Afterwards the user's sizes stand.
        fitFrameIntoRoom();
        // Clearing the room makes every later fitFrameIntoRoom call and show event return early.
        m_room = QRect();
        watched->removeEventFilter(this);
    }
    return QMainWindow::eventFilter(watched, event);
}

AppWindow::~AppWindow() = default;

void AppWindow::showBusy() {
    m_pages->setCurrentWidget(m_busyPage);
}

void AppWindow::showFailure(const QString& error) {
    m_failureLabel->setText(QStringLiteral("Failed to start app: ") + error);
    m_pages->setCurrentWidget(m_failureLabel);
}

void AppWindow::showFrame(QWidget* frame) {
    // The previous frame is taken out of the stack and deleted later. Passing the same frame again
    // keeps it.
    if (m_frame != nullptr && m_frame != frame) {
        m_pages->removeWidget(m_frame);
        m_frame->deleteLater();
    }
    m_frame = frame;
    if (m_pages->indexOf(frame) < 0) {
        m_pages->addWidget(frame);
    }
    m_pages->setCurrentWidget(frame);
}

QWidget* AppWindow::currentPage() const {
    return m_pages->currentWidget();
}

void AppWindow::setCloseHandler(std::function<void()> handler) {
    m_closeHandler = std::move(handler);
}

void AppWindow::closeEvent(QCloseEvent* event) {
    if (!m_closeHandler) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The window stays open; whether and when it closes is left to the handler.
    event->ignore();
    callGuarded(m_closeHandler, "main", "Closing the window failed");
}

}  // namespace mivor::ui
