// A pull is tracked in view pixels; touch and touchpad feed the same
// pullBy()/release() pair. Touch sequences are taken whole by the view's
// viewport (so Qt makes no mouse events of them): a drag scrolls or pulls,
// and a touch that stayed within the slop is sent to the window as one
// left click, so controls under a finger still work.

#include "ui/shell/pull_to_refresh.h"

#include "ui/common/guarded_start.h"
#include "ui/shell/refresh_run.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTouchEvent>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace mivor::ui {

// Shared between the object and the settle callback of a running refresh. owner is a QPointer, so
// the callback can tell whether the object still exists.
struct PullToRefresh::Flight {
    bool running = false;
    QPointer<PullToRefresh> owner;
};

namespace {

constexpr const char* kPullToRefreshLogger = "PullToRefresh";
// The indicator is a 40 px square placed 8 px from the viewport's top; while spinning it turns
// once every 1000 ms.
constexpr int kRefreshIndicatorSize = 40;
constexpr int kIndicatorTop = 8;
constexpr int kSpinPeriodMs = 1000;

// The circle at the top of the view: an arc growing with the pull, or a
// turning arc while the refresh runs.
class PullIndicator final : public QWidget {
public:
    // The animation runs from 0 to 360 degrees and loops without end (loop count -1). Each value
    // change repaints the circle. The indicator starts hidden.
    explicit PullIndicator(QWidget* parent) : QWidget(parent), m_spin(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("pullToRefreshIndicator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kRefreshIndicatorSize, kRefreshIndicatorSize);
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setDuration(kSpinPeriodMs);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
        hide();
    }

    // Progress is clamped to 0..1. The circle is visible while spinning or while any pull exists,
    // and raise() keeps it above the view's contents.
    void showState(double progress, bool spinning) {
        m_progress = std::clamp(progress, 0.0, 1.0);
        if (spinning && m_spin->state() != QAbstractAnimation::Running) {
            m_spin->start();
        } else if (!spinning) {
            m_spin->stop();
        }
        setVisible(spinning || m_progress > 0);
        raise();
        update();
    }

protected:
    // Qt arc angles are in sixteenths of a degree and are negative for clockwise. At rest the arc
    // starts at the top (90°) and grows clockwise up to 300° at full progress. For example,
    // progress 0.5 gives a start of 1440 and a span of -2400. While spinning, a fixed 270° arc
    // turns clockwise with the animation.
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().brush(QPalette::Base));
        painter.drawEllipse(box);
        QPen pen(palette().color(QPalette::Highlight), PullToRefresh::kStrokeWidth);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        // The ring is inset 10 px from the filled disc, leaving a margin around the 2.5 px stroke.
        const QRectF ring = box.adjusted(10, 10, -10, -10);
        const bool spinning = m_spin->state() == QAbstractAnimation::Running;
        const double start = spinning ? -m_spin->currentValue().toDouble() : 90.0;
        const double sweep = spinning ? 270.0 : -m_progress * 300.0;
        painter.drawArc(ring, static_cast<int>(start * 16), static_cast<int>(sweep * 16));
    }

private:
    QVariantAnimation* m_spin;
    double m_progress = 0;
};

}  // namespace

// The object is a child of the view and dies with it. The indicator is a child of the viewport.
// Touch acceptance and the event filter go on the viewport, which is where Qt delivers these
// events.
PullToRefresh::PullToRefresh(QAbstractScrollArea* view, RefreshFunction refresh)
    : QObject(view),
      m_view(view),
      m_viewport(view->viewport()),
      m_refresh(std::move(refresh)),
      m_flight(std::make_shared<Flight>()),
      m_indicator(new PullIndicator(view->viewport())) {
    m_flight->owner = this;
    view->viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    view->viewport()->installEventFilter(this);
}

PullToRefresh::~PullToRefresh() = default;

// One sixth of the viewport's height; for example, a 600 px viewport arms at 100 px.
double PullToRefresh::armDistance() const {
    return kArmFraction * m_view->viewport()->height();
}

bool PullToRefresh::isRefreshing() const {
    return m_flight->running;
}

// A view whose content fits has a scroll range of 0..0, so it always counts as being at the top.
bool PullToRefresh::atTop() const {
    const QScrollBar* bar = m_view->verticalScrollBar();
    return bar->value() <= bar->minimum();
}

// Once a pull exists, upward drags shrink it, never below 0, and are still consumed. For example,
// a pull of 30 with dy -50 becomes 0 and returns true. With no pull, an upward or zero drag is
// refused so that the view scrolls normally.
bool PullToRefresh::pullBy(double dy) {
    if (m_flight->running || !atTop() || (m_pull <= 0 && dy <= 0)) {
        return false;
    }
    m_pull = std::max(0.0, m_pull + dy);
    updateIndicator();
    return true;
}

// The m_pull > 0 test stops a zero-height viewport (arm distance 0) from arming with no pull. The
// settle callback captures the shared Flight instead of this, so it still clears running if the
// object is destroyed first.
void PullToRefresh::release() {
    const bool armed = m_pull >= armDistance() && m_pull > 0;
    m_pull = 0;
    if (armed && !m_flight->running) {
        m_flight->running = true;
        auto settle = [flight = m_flight] {
            flight->running = false;
            if (flight->owner != nullptr) {
                flight->owner->updateIndicator();
                emit flight->owner->refreshFinished();
            }
        };
        startGuarded(runThenSettle(m_refresh, std::move(settle)), kPullToRefreshLogger, "Refresh failed");
    }
    // Runs in every case: the circle spins if a refresh started, and otherwise hides now that the
    // pull is 0.
    updateIndicator();
}

void PullToRefresh::cancelPull() {
    m_pull = 0;
    updateIndicator();
}

// m_indicator is only ever set to the PullIndicator made in the constructor. Nothing is done once
// the viewport is gone. The circle is re-centred horizontally on each update.
void PullToRefresh::updateIndicator() {
    auto* indicator = static_cast<PullIndicator*>(m_indicator);
    if (m_viewport.isNull()) {
        return;
    }
    const QWidget* viewport = m_viewport.data();
    indicator->move((viewport->width() - indicator->width()) / 2, kIndicatorTop);
    const double arm = armDistance();
    indicator->showState(arm > 0 ? m_pull / arm : 0, m_flight->running);
}

// Only the watched viewport's events are handled. Wheel and touch events may be consumed, while a
// resize only re-centres the circle and is passed on.
bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    if (m_viewport.isNull() || watched != m_viewport.data()) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Wheel:
            return onWheel(event);
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            return onTouch(event);
        case QEvent::Resize:
            updateIndicator();
            return false;
        default:
            return false;
    }
}

// Only phased wheel events pull, so plain mouse wheels (NoScrollPhase) and momentum scrolling are
// passed on. ScrollBegin drops any pull left from an earlier gesture. Angle deltas are in eighths
// of a degree, so a 120-unit notch gives 15.
bool PullToRefresh::onWheel(QEvent* event) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    switch (wheel->phase()) {
        case Qt::ScrollBegin:
            cancelPull();
            return false;
        case Qt::ScrollUpdate: {
            // Pixels where the touchpad gives them, else the angle (a notch of
            // 15° counts as 15 px).
            const double dy = wheel->pixelDelta().isNull()
                                  ? wheel->angleDelta().y() / 8.0
                                  : static_cast<double>(wheel->pixelDelta().y());
            if (pullBy(dy)) {
                wheel->accept();
                return true;
            }
            return false;
        }
        // The event is passed on either way; release() runs only when a pull is in progress.
        case Qt::ScrollEnd:
            if (m_pull > 0) {
                release();
            }
            return false;
        case Qt::NoScrollPhase:
        case Qt::ScrollMomentum:
            return false;
    }
    return false;
}

// Touchpad touches are left alone; touchpads pull through the phased wheel events instead.
bool PullToRefresh::onTouch(QEvent* event) {
    auto* touch = static_cast<QTouchEvent*>(event);
    if (touch->device() != nullptr &&
        touch->device()->type() == QInputDevice::DeviceType::TouchPad) {
        return false;
    }
    if (event->type() == QEvent::TouchCancel || touch->points().size() != 1) {
        // A cancelled touch or a second finger (a pinch) is no pull.
        m_touching = false;
        m_touchDragging = false;
        cancelPull();
        event->accept();
        return true;
    }
    // The position is taken in global coordinates, which scrolling the view does not change.
    const QPointF global = touch->points().front().globalPosition();
    switch (event->type()) {
        case QEvent::TouchBegin:
            m_touching = true;
            m_touchDragging = false;
            m_touchStart = global;
            m_touchLast = global;
            break;
        case QEvent::TouchUpdate: {
            if (!m_touching) {
                break;
            }
            // A touch becomes a drag once the finger is more than 18 px from where it started. For
            // example, 10 px across and 16 px down gives about 18.9 px. m_touchLast still holds
            // the start point, so that first movement counts fully toward the pull or scroll.
            if (!m_touchDragging && std::hypot(global.x() - m_touchStart.x(),
                                               global.y() - m_touchStart.y()) > kTouchSlop) {
                m_touchDragging = true;
            }
            if (m_touchDragging) {
                const double dy = global.y() - m_touchLast.y();
                // When the pull refuses the movement, the finger scrolls the view instead: moving
                // the finger down by a rounded dy lowers the scroll value by the same amount.
                if (!pullBy(dy)) {
                    QScrollBar* bar = m_view->verticalScrollBar();
                    bar->setValue(bar->value() - static_cast<int>(std::lround(dy)));
                }
                m_touchLast = global;
            }
            break;
        }
        // A drag ends in release(), which does nothing beyond hiding the circle if the pull is 0.
        // A touch that never left the slop is replayed as a click.
        case QEvent::TouchEnd:
            if (m_touching && m_touchDragging) {
                release();
            } else if (m_touching) {
                m_touching = false;
                replayTap(m_touchStart);
            }
            m_touching = false;
            m_touchDragging = false;
            break;
        default:
            break;
    }
    // Every single-finger touch event is consumed, so the viewport itself never sees one.
    event->accept();
    return true;
}

// A press and then a release are sent synchronously to the native window at the touch's start
// point, with the primary pointing device as their source. Nothing is sent when the top-level
// widget has no native window.
void PullToRefresh::replayTap(QPointF globalPosition) {
    QWindow* window = m_view->window()->windowHandle();
    if (window == nullptr) {
        return;
    }
    const QPointF local = window->mapFromGlobal(globalPosition);
    const QPointingDevice* mouse = QPointingDevice::primaryPointingDevice();
    QMouseEvent press(QEvent::MouseButtonPress, local, local, globalPosition, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier, mouse);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, globalPosition, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier, mouse);
    QCoreApplication::sendEvent(window, &release);
}

}  // namespace mivor::ui
