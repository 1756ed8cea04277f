// Presses are watched in two places: at the window, before any widget (the
// press-time unfocus of a text field, which must also see presses a control
// will take), and at the selection area, which receives only the presses no
// control inside the body took (the body's tap). The page-wide tap is the
// shell's own mouse handling, reached by presses nothing below took (the
// empty parts of the top bar).

#include "ui/shell/screen_shell.h"

#include "ui/common/active_selection_notifier.h"
#include "ui/common/backend_client_base.h"
#include "ui/common/infinite_scroll_controller.h"
#include "ui/common/newline_selection.h"
#include "ui/common/primary_clipboard.h"
#include "ui/common/scroll_controller.h"
#include "ui/common/selection_area.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/input_history/input_history_controller.h"
#include "ui/navigation/mivor_drawer.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/shell/keyboard_dismiss_pop_scope.h"
#include "ui/shell/pull_to_refresh.h"
#include "ui/shell/refresh_on_keyboard.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegion>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <utility>

namespace mivor::ui {
namespace {

// The body's scroll view: takes no focus (a middle click must not move it
// from a field) and leaves Page Up/Down to the keyboard scrolling above it.
class BodyScrollView final : public QScrollArea {
public:
    explicit BodyScrollView(QWidget* parent = nullptr) : QScrollArea(parent) {
        setObjectName(QStringLiteral("screenShellScrollView"));
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
            event->ignore();
            return;
        }
        QScrollArea::keyPressEvent(event);
    }
};

bool movedBeyondTapSlop(QPointF from, QPointF to) {
    return std::hypot(to.x() - from.x(), to.y() - from.y()) > QApplication::startDragDistance();
}

QVBoxLayout* tightColumn(QWidget* widget) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

}  // namespace

ScreenShell::ScreenShell(ScreenShellOptions options, QWidget* parent)
    : QWidget(parent), m_title(options.title), m_onRefresh(std::move(options.onRefresh)) {
    setObjectName(QStringLiteral("screenShell"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    const RefreshFunction refreshAction = [this] { return refresh(); };

    // The page: the top menu over the body.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("screenShellPage"));
    QVBoxLayout* pageLayout = tightColumn(page);
    m_topMenu = new MivorTopMenu(m_title, options.helpText, refreshAction);
    pageLayout->addWidget(m_topMenu);
    pageLayout->addWidget(buildBody(options), 1);

    // Around it, the back guard and, outermost, keyboard scrolling.
    m_dismissScope = new KeyboardDismissPopScope(page, true);
    ScrollController* keysController = options.scrollController;
    if (keysController == nullptr && options.infiniteScrollController == nullptr) {
        keysController = m_ownScrollController;
    }
    m_navigateOnKeys = new NavigateOnKeys(keysController, m_dismissScope,
                                          options.infiniteScrollController, m_title);
    tightColumn(this)->addWidget(m_navigateOnKeys);

    // The refresh keys, seen before any control.
    m_refreshOnKeyboard = new RefreshOnKeyboard(refreshAction, this);

    // The drawer covers the whole screen while open.
    m_drawer = new MivorDrawer(this);
    connect(m_topMenu, &MivorTopMenu::drawerRequested, m_drawer, &MivorDrawer::openDrawer);
    // Closed, the drawer gives the focus back to the screen (Qt would hand it
    // to the next widget in the chain).
    connect(m_drawer, &MivorDrawer::drawerClosed, m_navigateOnKeys, &NavigateOnKeys::returnFocus);

    m_pullToRefresh = new PullToRefresh(m_scrollView, refreshAction);

    initSelectionAreaGuard(m_selectionArea);
    // One filter on the application sees the window's presses, what reaches
    // the selection and the overlay's changes.
    QCoreApplication::instance()->installEventFilter(this);
}

ScreenShell::~ScreenShell() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    disposeSelectionAreaGuard();
    if (m_notifier != nullptr) {
        m_notifier->remove(this);
    }
}

QWidget* ScreenShell::buildBody(ScreenShellOptions& options) {
    // The body, holding the selection scope for the selections below it.
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("screenShellBody"));
    m_notifier = ActiveSelectionScope::install(m_body, new ActiveSelectionNotifier);

    // The overlay over the scroll view.
    auto* stack = new QWidget;
    auto* grid = new QGridLayout(stack);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_scrollView = new BodyScrollView;
    m_content = buildContent(options);
    m_scrollView->setWidget(m_content);
    grid->addWidget(m_scrollView, 0, 0);
    if (options.overlay != nullptr) {
        m_overlay = options.overlay;
        grid->addWidget(m_overlay, 0, 0);
        m_overlay->raise();
        updateOverlayMask();
    }

    if (options.scrollController != nullptr) {
        options.scrollController->attach(m_scrollView);
    } else if (options.infiniteScrollController != nullptr) {
        options.infiniteScrollController->attach(m_scrollView);
    } else {
        m_ownScrollController = new ScrollController(this);
        m_ownScrollController->attach(m_scrollView);
    }

    // The selection over the whole body.
    m_selectionArea = new SelectionArea(stack);
    m_selectionArea->setObjectName(QStringLiteral("screenShellSelectionArea"));
    m_selectionArea->setSelectionChangedHandler(
        [this](const std::optional<QString>& content) { onSelectionChanged(content); });
    tightColumn(m_body)->addWidget(m_selectionArea);
    return m_body;
}

QWidget* ScreenShell::buildContent(ScreenShellOptions& options) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("screenShellContent"));
    content->setAutoFillBackground(false);
    QVBoxLayout* column = tightColumn(content);
    if (options.slivers) {
        for (QWidget* sliver : *options.slivers) {
            column->addWidget(sliver);
        }
        // Not shown, but owned like the rest.
        for (QWidget* child : options.children) {
            child->setParent(this);
            child->hide();
        }
    } else {
        column->setContentsMargins(kSidePadding, static_cast<int>(std::lround(options.topPadding)),
                                   kSidePadding, kBottomPadding);
        for (QWidget* child : options.children) {
            column->addWidget(new NewlineSelectionBlock(child, false, true));
        }
    }
    column->addStretch(1);
    return content;
}

QCoro::Task<void> ScreenShell::refresh() {
    if (BackendClientBase* client = MivorAppScope::maybeOf(this)) {
        client->sendWakeUp();
    }
    if (InputHistoryController* history = MivorAppScope::inputHistoryControllerOf(this)) {
        history->syncCurrentDeckImmediate();
    }
    // Held here: the screen's refresh may outlive the shell.
    const RefreshFunction onRefresh = m_onRefresh;
    if (onRefresh) {
        co_await onRefresh();
    }
}

void ScreenShell::onSelectionChanged(const std::optional<QString>& content) {
    PrimaryClipboardMixin::onPrimaryClipboardSelectionChanged(content);
    m_notifier->update(this, content.has_value() && !content->isEmpty());
}

bool ScreenShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_selectionArea) {
        return onSelectionAreaMouse(event);
    }
    if (m_overlay != nullptr && (watched == m_overlay || watched->parent() == m_overlay)) {
        switch (event->type()) {
            case QEvent::ChildAdded:
            case QEvent::ChildRemoved:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::LayoutRequest:
                updateOverlayMask();
                break;
            default:
                break;
        }
        return false;
    }
    // no key: a press outside the fields ends the typing, as Tab or a
    // screen's Escape leaves a field.
    if (event->type() == QEvent::MouseButtonPress && watched->isWindowType() &&
        window()->windowHandle() == watched) {
        onWindowPress(static_cast<QMouseEvent*>(event));
    }
    return false;
}

void ScreenShell::onWindowPress(QMouseEvent* event) {
    // A press anywhere in the body ends the typing in a field when it
    // lands outside every field, unless it is a pure middle press (a paste).
    const QPointF global = event->globalPosition();
    const QWidget* target = window()->childAt(event->position().toPoint());
    if (target == nullptr || !(target == m_body || m_body->isAncestorOf(target))) {
        return;
    }
    if (event->buttons() == Qt::MouseButtons(Qt::MiddleButton)) {
        return;
    }
    if (isTextFieldFocused() && !isPointerOnAnyTextFieldBounds(global)) {
        QWidget* focused = QApplication::focusWidget();
        if (focused != nullptr && m_selectionArea->isAncestorOf(focused)) {
            focused->clearFocus();
        }
    }
}

// no key: the body's tap only lets go of the focus, which Tab moves.
bool ScreenShell::onSelectionAreaMouse(QEvent* event) {
    // The body's tap: presses no control inside the body took.
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_lastTapDown = mouse->globalPosition();
                m_bodyTap = mouse->globalPosition();
            }
            break;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_bodyTap && movedBeyondTapSlop(*m_bodyTap, mouse->globalPosition())) {
                m_bodyTap.reset();
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && m_bodyTap) {
                const QPointF down = *m_bodyTap;
                m_bodyTap.reset();
                if (!isPointerOnAnyTextField(down)) {
                    unfocusScreen(true);
                }
            }
            break;
        }
        default:
            break;
    }
    return false;
}

// no key: the page-wide tap only lets go of the focus, which Tab moves.
void ScreenShell::mousePressEvent(QMouseEvent* event) {
    // A press nothing below took: taken here for the page-wide tap.
    if (event->button() == Qt::LeftButton) {
        m_pageTap = event->globalPosition();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ScreenShell::mouseMoveEvent(QMouseEvent* event) {
    if (m_pageTap && movedBeyondTapSlop(*m_pageTap, event->globalPosition())) {
        m_pageTap.reset();
    }
    QWidget::mouseMoveEvent(event);
}

// no key: the page-wide tap (see mousePressEvent).
void ScreenShell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_pageTap) {
        m_pageTap.reset();
        unfocusScreen(false);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ScreenShell::unfocusScreen(bool keepSelection) {
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr || !isAncestorOf(focused) || focused == m_navigateOnKeys ||
        (keepSelection && focused == m_selectionArea)) {
        return;
    }
    focused->clearFocus();
}

void ScreenShell::updateOverlayMask() {
    if (m_overlay == nullptr) {
        return;
    }
    QRegion region;
    for (QObject* object : m_overlay->children()) {
        const auto* child = qobject_cast<QWidget*>(object);
        if (child != nullptr && !child->isWindow() && child->isVisibleTo(m_overlay)) {
            region += child->geometry();
        }
    }
    // An empty mask would mean "no mask": the whole overlay would take the
    // pointer. With nothing shown it lets everything through instead.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    if (region.isEmpty()) {
        m_overlay->clearMask();
    } else {
        m_overlay->setMask(region);
    }
}

}  // namespace mivor::ui
