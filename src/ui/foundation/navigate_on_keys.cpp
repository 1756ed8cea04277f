#include "ui/foundation/navigate_on_keys.h"

#include "ui/common/infinite_scroll_controller.h"
#include "ui/common/scroll_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/route.h"
#include "ui/foundation/selection_area_keyboard_guard_mixin.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QEasingCurve>
#include <QHideEvent>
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
    m_focusConnection =
        connect(qApp, &QApplication::focusChanged, this, [this] { scheduleAnchor(); });
}

NavigateOnKeys::~NavigateOnKeys() {
    qApp->removeEventFilter(this);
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

void NavigateOnKeys::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    arrive();
    followNavigator();
    scheduleAnchor();
}

void NavigateOnKeys::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A screen covered by another page, or left and waiting for its deletion,
    // has no arrival to guard until it is shown again; it must not keep
    // watching every event of the application meanwhile.
    if (!event->spontaneous()) {
        endArrival();
    }
}

void NavigateOnKeys::followNavigator() {
    disconnect(m_routesConnection);
    if (AppNavigator* navigator = AppNavigator::of(this)) {
        m_routesConnection = connect(navigator, &AppNavigator::routesChanged, this, [this] {
            const Route* route = Route::of(this);
            const bool current = route == nullptr || route->isCurrent();
            // A hidden screen arrives when it is shown.
            if (current && !m_wasCurrent && isVisible()) {
                arrive();
            }
            m_wasCurrent = current;
            scheduleAnchor();
        });
    }
    const Route* route = Route::of(this);
    m_wasCurrent = route == nullptr || route->isCurrent();
}

void NavigateOnKeys::arrive() {
    // A dialog chooses its own first focus (its default button, its field).
    if (qobject_cast<const QDialog*>(window()) != nullptr) {
        return;
    }
    if (!m_arriving) {
        m_arriving = true;
        qApp->installEventFilter(this);
    }
}

bool NavigateOnKeys::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            endArrival();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void NavigateOnKeys::endArrival() {
    if (m_arriving) {
        m_arriving = false;
        qApp->removeEventFilter(this);
    }
}

bool NavigateOnKeys::givesWay(const QWidget* focused) const {
    return m_arriving && focused->window() == window() &&
           qobject_cast<const QAbstractButton*>(focused) != nullptr;
}

void NavigateOnKeys::scheduleAnchor() {
    // After the change that prompted it has settled (a press that moved the
    // focus, a route that is still being placed).
    if (m_anchorScheduled) {
        return;
    }
    m_anchorScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_anchorScheduled = false;
        maybeFocusAnchor();
    });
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
    if (QWidget* remembered = focusWidget();
        remembered != nullptr && remembered != this && !givesWay(remembered)) {
        return;
    }
    // Only an empty focus, another screen's anchor of the same window (the
    // screen that is leaving), or a button during the arrival gives way.
    if (focused != nullptr && !givesWay(focused) &&
        (qobject_cast<NavigateOnKeys*>(focused) == nullptr || focused->window() != window())) {
        return;
    }
    setFocus(Qt::OtherFocusReason);
}

}  // namespace mivor::ui
