#include "ui/foundation/navigate_on_keys.h"

#include "ui/common/infinite_scroll_controller.h"
#include "ui/common/scroll_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/opener_button.h"
#include "ui/foundation/route.h"
#include "ui/foundation/selection_area_keyboard_guard_mixin.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mivor::ui {
namespace {

// The common "ease out" curve: cubic Bézier (0, 0), (0.58, 1).
QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

}  // namespace

NavigateOnKeys::NavigateOnKeys(ScrollController* scrollController, QWidget* child,
                               InfiniteScrollController* infiniteScrollController,
                               const QString& debugLabel, QWidget* parent)
    : QWidget(parent),
      m_scrollController(scrollController),
      m_infinite(infiniteScrollController),
      m_child(child) {
    const QString name = QStringLiteral("NavigateOnKeys(%1)").arg(debugLabel);
    setObjectName(name);
    setAccessibleName(name);
    // Taken by hand only: Tab and clicks pass it by.
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child != nullptr) {
        layout->addWidget(child);
    }
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this,
                                [this](QWidget* old, QWidget* now) { followFocus(old, now); });
}

NavigateOnKeys::~NavigateOnKeys() {
    disconnect(m_focusConnection);
    disconnect(m_routesConnection);
    stopAnimation();
}

std::vector<QAbstractScrollArea*> NavigateOnKeys::attachedViews() const {
    if (m_scrollController != nullptr) {
        return m_scrollController->positions();
    }
    if (m_infinite != nullptr && m_infinite->scrollArea() != nullptr) {
        return {m_infinite->scrollArea()};
    }
    return {};
}

void NavigateOnKeys::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool page = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    const bool edge = key == Qt::Key_Home || key == Qt::Key_End;
    QAbstractScrollArea* view = page || edge ? singleVerticalViewOf(attachedViews()) : nullptr;
    if (view == nullptr || (edge && SelectionAreaKeyboardGuardMixin::isTextFieldFocused())) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (page) {
        animatePage(view, key == Qt::Key_PageDown ? 1 : -1);
    } else {
        jumpToEdge(view, key == Qt::Key_End);
    }
    event->accept();
}

void NavigateOnKeys::animatePage(QAbstractScrollArea* view, int direction) {
    QScrollBar* bar = view->verticalScrollBar();
    const double step = kPageFraction * view->viewport()->height();
    const int target = std::clamp(static_cast<int>(std::lround(bar->value() + direction * step)),
                                  bar->minimum(), bar->maximum());
    stopAnimation();
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(kPageDurationMs);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->setEasingCurve(easeOut());
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NavigateOnKeys::jumpToEdge(QAbstractScrollArea* view, bool end) {
    stopAnimation();
    QScrollBar* bar = view->verticalScrollBar();
    const int offset = end ? bar->maximum() : bar->minimum();
    if (m_infinite != nullptr) {
        m_infinite->jumpToEdge(offset);
    } else {
        bar->setValue(offset);
    }
}

void NavigateOnKeys::stopAnimation() {
    if (m_animation != nullptr) {
        m_animation->stop();
    }
}

bool NavigateOnKeys::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        // Qt gives the focus back to the window's focus widget right after
        // this event; without one that is shown it hands the focus to the
        // first widget of the chain.
        const QWidget* remembered = window()->focusWidget();
        m_activating = remembered == nullptr || !remembered->isVisible();
        scheduleSettle(Settle::handedOn);
    }
    return QWidget::event(event);
}

void NavigateOnKeys::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followNavigator();
    if (event->spontaneous()) {
        scheduleSettle(Settle::anchorOnly);
        return;
    }
    // Shown again, the screen comes back from under a page.
    scheduleSettle(m_shownBefore ? Settle::back : Settle::arrival);
    m_shownBefore = true;
}

void NavigateOnKeys::followNavigator() {
    disconnect(m_routesConnection);
    if (AppNavigator* navigator = AppNavigator::of(this)) {
        m_routesConnection = connect(navigator, &AppNavigator::routesChanged, this, [this] {
            const Route* route = Route::of(this);
            const bool current = route == nullptr || route->isCurrent();
            // A dialog or menu over the shown screen has closed.
            const bool uncovered = current && !m_wasCurrent && isVisible();
            m_wasCurrent = current;
            scheduleSettle(uncovered ? Settle::uncovered : Settle::anchorOnly);
        });
    }
    const Route* route = Route::of(this);
    m_wasCurrent = route == nullptr || route->isCurrent();
}

bool NavigateOnKeys::holds(const QWidget* widget) const {
    return widget != nullptr && (widget == this || isAncestorOf(widget));
}

void NavigateOnKeys::followFocus(QWidget* old, QWidget* now) {
    if (now != nullptr && now->window() == window()) {
        // Qt moves the focus of a widget it hides or disables to the next
        // widget in the chain; the user and the program move it from a
        // widget that is still there.
        const bool handedOn = m_activating || (old != nullptr && old->window() == window() &&
                                               (!old->isVisible() || !old->isEnabled()));
        m_activating = false;
        m_handedOn = handedOn ? now : nullptr;
        if (handedOn) {
            scheduleSettle(Settle::handedOn);
        }
    }
    if (now != nullptr && holds(old) && !holds(now)) {
        m_held = old;
    }
    scheduleSettle(Settle::anchorOnly);
}

void NavigateOnKeys::scheduleSettle(Settle settle) {
    // After the change that prompted it has settled (a press that moved the
    // focus, a route that is still being placed, a screen that gives itself
    // the focus as it shows).
    const bool scheduled = m_settle.has_value();
    if (!scheduled || *m_settle < settle) {
        m_settle = settle;
    }
    if (scheduled) {
        return;
    }
    QTimer::singleShot(0, this, [this] {
        const Settle due = m_settle.value_or(Settle::anchorOnly);
        m_settle.reset();
        m_activating = false;
        settleFocus(due);
    });
}

void NavigateOnKeys::returnFocus() {
    settleFocus(Settle::back);
}

bool NavigateOnKeys::mayMoveFocus() const {
    if (!isVisible() || qobject_cast<const QDialog*>(window()) != nullptr) {
        return false;
    }
    if (const Route* route = Route::of(this); route != nullptr && !route->isCurrent()) {
        return false;
    }
    const QWidget* focused = QApplication::focusWidget();
    return focused == nullptr || focused->window() == window();
}

QWidget* NavigateOnKeys::returnTarget() const {
    QWidget* held = m_held.data();
    const bool mayHoldAgain = held != nullptr && holds(held) && held->isVisible() &&
                              held->isEnabled() &&
                              (qobject_cast<const QAbstractButton*>(held) == nullptr || opensOnly(held));
    return mayHoldAgain ? held : const_cast<NavigateOnKeys*>(this);
}

void NavigateOnKeys::settleFocus(Settle settle) {
    if (settle != Settle::anchorOnly && mayMoveFocus()) {
        // Until a window manager first activates the window, the focus a
        // screen gave itself is only the window's focus widget, not the
        // application's.
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr) {
            focused = window()->focusWidget();
        }
        const bool handedOn = focused != nullptr && focused == m_handedOn.data();
        const bool button = qobject_cast<const QAbstractButton*>(focused) != nullptr;
        QWidget* target = nullptr;
        switch (settle) {
            case Settle::back:
                target = returnTarget();
                break;
            case Settle::arrival:
                // The focus the screen gave itself as it showed stays.
                if (!holds(focused) || handedOn || button) {
                    target = this;
                }
                break;
            case Settle::uncovered:
                // A button that only opened the dialog or menu keeps the
                // focus it got back; any other might change data at once.
                if (handedOn || (holds(focused) && button && !opensOnly(focused))) {
                    target = this;
                }
                break;
            case Settle::handedOn:
                if (handedOn) {
                    target = this;
                }
                break;
            case Settle::anchorOnly:
                break;
        }
        if (target != nullptr && target != focused) {
            target->setFocus(Qt::OtherFocusReason);
        }
    }
    maybeFocusAnchor();
}

void NavigateOnKeys::maybeFocusAnchor() {
    if (!isVisible()) {
        return;
    }
    if (const Route* route = Route::of(this); route != nullptr && !route->isCurrent()) {
        return;
    }
    QWidget* focused = QApplication::focusWidget();
    if (focused == this) {
        return;
    }
    if (QWidget* remembered = focusWidget(); remembered != nullptr && remembered != this) {
        return;
    }
    // Only an empty focus or another screen's anchor of the same window (the
    // screen that is leaving) gives way.
    if (focused != nullptr &&
        (qobject_cast<NavigateOnKeys*>(focused) == nullptr || focused->window() != window())) {
        return;
    }
    setFocus(Qt::OtherFocusReason);
}

}  // namespace mivor::ui
