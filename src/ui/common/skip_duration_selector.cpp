// The dial's life: idle → active (mouse-like press at once, or a 200 ms touch
// hold) → idle on release (delivering when the path exceeded 10 px and a value
// is shown) or on cancel (Escape, touch cancel, disabling, hiding). While
// active it owns one overlay child of its window and one application event
// filter for Escape; both go when it is idle again or destroyed.
//
// A mouse press is taken on the wrapped child itself, so the implicit grab Qt
// gives the pressed widget carries the moves and the release back here, even
// though the overlay covers the window from the moment of the press. Consuming
// the press keeps the button from clicking and any selection from starting.

#include "ui/common/skip_duration_selector.h"

#include "ui/common/guarded_start.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointingDevice>
#include <QTimer>
#include <QToolTip>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace mivor::ui {
namespace {

// How far a touch may wander before its hold no longer counts as a long press.
constexpr double kTouchSlop = 18;
// A shorter path is a press, not a drag, and delivers nothing.
constexpr double kMinDragDistance = 10;

bool isTouch(const QPointerEvent* event) {
    const QPointingDevice* device = event->pointingDevice();
    return device != nullptr && device->type() == QInputDevice::DeviceType::TouchScreen;
}

// Tints the pixels of the widget it is set on (source-atop), leaving
// transparent parts transparent.
class TintEffect final : public QGraphicsEffect {
public:
    explicit TintEffect(QColor tint, QObject* parent = nullptr)
        : QGraphicsEffect(parent), m_tint(tint) {}

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull()) {
            return;
        }
        {
            QPainter tint(&pixmap);
            tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            tint.fillRect(pixmap.rect(), m_tint);
        }
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    QColor m_tint;
};

}  // namespace

// The full-window layer of an open dial: dims the window, swallows every
// pointer and hover event that lands on it and paints the scales.
class SkipDurationOverlay final : public QWidget {
public:
    SkipDurationOverlay(QWidget* window, QColor dim, SkipDurationScalePainter painter)
        : QWidget(window), m_dim(dim), m_painter(std::move(painter)) {
        setObjectName(QStringLiteral("skipDurationOverlay"));
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
    }

    void setDim(QColor dim) {
        m_dim = dim;
        update();
    }

    void setPainter(SkipDurationScalePainter painter) {
        const bool repaint = painter.shouldRepaint(m_painter);
        m_painter = std::move(painter);
        if (repaint) {
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), m_dim);
        m_painter.paint(painter, size());
    }
    // no key: the open dial's cover only keeps its presses from what lies
    // below.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
    void contextMenuEvent(QContextMenuEvent* event) override { event->accept(); }

private:
    QColor m_dim;
    SkipDurationScalePainter m_painter;
};

SkipDurationSelector::SkipDurationSelector(QWidget* child, OnSelected onSelected,
                                           bool centreHorizontally, double innerRadius,
                                           QWidget* parent)
    : QWidget(parent),
      m_child(child),
      m_onSelected(std::move(onSelected)),
      m_centreHorizontally(centreHorizontally),
      m_innerRadius(innerRadius),
      m_touchHold(new QTimer(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_child);
    m_child->setAttribute(Qt::WA_AcceptTouchEvents);
    m_child->installEventFilter(this);

    m_touchHold->setSingleShot(true);
    m_touchHold->setInterval(kTouchHoldMs);
    connect(m_touchHold, &QTimer::timeout, this, [this] {
        if (m_touchId && isEnabled() && !m_active) {
            activate(m_touchPosition);
        }
    });
}

SkipDurationSelector::~SkipDurationSelector() {
    removeOverlay();
}

void SkipDurationSelector::setOnSelected(OnSelected onSelected) {
    m_onSelected = std::move(onSelected);
}

QWidget* SkipDurationSelector::overlay() const {
    return m_overlay.data();
}

bool SkipDurationSelector::eventFilter(QObject* watched, QEvent* event) {
    // Keys first: as an application filter this sees them for every receiver,
    // the wrapped child included.
    if (m_keyHandlerRegistered &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        return handleKey(event);
    }
    if (watched == m_child) {
        return handleChildEvent(event);
    }
    if (m_window != nullptr && watched == m_window && m_overlay != nullptr) {
        if (event->type() == QEvent::Resize) {
            m_overlay->setGeometry(m_window->rect());
        } else if (event->type() == QEvent::PaletteChange) {
            // The theme changed while the dial is open.
            takeColours(*m_window);
            m_overlay->setDim(m_dimColour);
            m_overlay->setPainter(makePainter());
        }
    }
    return false;
}

// no key: the skip dials act by press and drag alone, and are no Tab
// stops.
bool SkipDurationSelector::handleChildEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip:
        return m_active;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Touches reach here as synthesised mouse events only when their
        // touch events were refused; the hold path decides for touch.
        if (isTouch(mouse) || !isEnabled()) {
            return false;
        }
        if (!m_active) {
            m_pointer = mouse->button();
            activate(toWindow(mouse->globalPosition()));
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_active && m_pointer && (mouse->buttons() & *m_pointer)) {
            updateDrag(toWindow(mouse->globalPosition()));
        }
        return m_active;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_active && m_pointer && mouse->button() == *m_pointer) {
            endDrag();
            return true;
        }
        return m_active;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return handleTouch(event);
    default:
        return false;
    }
}

bool SkipDurationSelector::handleTouch(QEvent* event) {
    auto* touch = static_cast<QTouchEvent*>(event);
    if (event->type() == QEvent::TouchBegin) {
        if (!isEnabled() || m_active || touch->points().isEmpty()) {
            return m_active;
        }
        const QEventPoint& point = touch->points().constFirst();
        m_touchId = point.id();
        m_touchStart = toWindow(point.globalPosition());
        m_touchPosition = m_touchStart;
        m_touchHold->start();
        event->accept();
        return true;
    }
    if (!m_touchId) {
        return true;
    }
    const QEventPoint* point = nullptr;
    for (const QEventPoint& candidate : touch->points()) {
        if (candidate.id() == *m_touchId) {
            point = &candidate;
        }
    }
    const bool touchDrivesDial = m_active && !m_pointer;
    if (event->type() == QEvent::TouchCancel) {
        m_touchHold->stop();
        m_touchId.reset();
        if (touchDrivesDial) {
            cancelDrag();
        }
        return true;
    }
    if (point != nullptr) {
        m_touchPosition = toWindow(point->globalPosition());
        if (touchDrivesDial) {
            updateDrag(m_touchPosition);
        } else if (m_touchHold->isActive() &&
                   QLineF(m_touchStart, m_touchPosition).length() > kTouchSlop) {
            m_touchHold->stop();
        }
    }
    if (event->type() == QEvent::TouchEnd) {
        m_touchHold->stop();
        m_touchId.reset();
        if (touchDrivesDial) {
            endDrag();
        }
    }
    return true;
}

bool SkipDurationSelector::handleKey(QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (!m_active || key->key() != Qt::Key_Escape) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the key so no shortcut takes it; the key press follows.
        event->accept();
        return true;
    }
    if (key->isAutoRepeat()) {
        return false;
    }
    cancelDrag();
    return true;
}

void SkipDurationSelector::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_touchHold->stop();
        cancelDrag();
    }
}

void SkipDurationSelector::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden control must not leave its overlay over the window.
    m_touchHold->stop();
    cancelDrag();
}

QPointF SkipDurationSelector::toWindow(QPointF globalPosition) const {
    const QWidget* host = m_window != nullptr ? m_window.data() : window();
    return host->mapFromGlobal(globalPosition);
}

void SkipDurationSelector::activate(QPointF windowPosition) {
    if (m_active) {
        return;
    }
    QWidget* host = window();
    m_window = host;
    m_origin = mapTo(host, QPointF(width() / 2.0, height() / 2.0));
    if (m_centreHorizontally) {
        m_origin.setX(host->width() / 2.0);
    }
    m_upward = m_origin.y() > host->height() / 2.0;

    takeColours(*host);

    m_dragDistance = 0;
    m_value.reset();
    m_activeScale.reset();
    m_lastPosition = windowPosition;
    m_active = true;

    m_overlay = new SkipDurationOverlay(host, m_dimColour, makePainter());
    m_overlay->setGeometry(host->rect());
    m_overlay->show();
    m_overlay->raise();
    host->installEventFilter(this);
    if (!m_keyHandlerRegistered) {
        qApp->installEventFilter(this);
        m_keyHandlerRegistered = true;
    }
    QToolTip::hideText();
    setTinted(true);
}

void SkipDurationSelector::takeColours(const QWidget& host) {
    const QColor background = host.palette().color(QPalette::Active, QPalette::Window);
    const bool dark = background.lightness() < 128;
    m_dimColour = background;
    m_dimColour.setAlphaF(0.7F);
    m_style = dark ? SkipDurationScaleStyle{QColor(0xBD, 0xBD, 0xBD), QColor(0x61, 0x61, 0x61)}
                   : SkipDurationScaleStyle{QColor(0x61, 0x61, 0x61), QColor(0xE0, 0xE0, 0xE0)};
}

void SkipDurationSelector::updateDrag(QPointF windowPosition) {
    if (!m_active) {
        return;
    }
    m_dragDistance += QLineF(m_lastPosition, windowPosition).length();
    m_lastPosition = windowPosition;
    const skip_duration::Snap snap = skip_duration::snapToScale(
        m_lastPosition - m_origin, m_upward, m_activeScale, m_value.has_value(), m_innerRadius);
    m_activeScale = snap.scale;
    m_value = snap.hours;
    if (m_overlay != nullptr) {
        m_overlay->setPainter(makePainter());
    }
}

void SkipDurationSelector::endDrag() {
    if (!m_active) {
        return;
    }
    removeOverlay();
    const bool deliver =
        m_dragDistance > kMinDragDistance && m_value && *m_value > 0 && isEnabled();
    const std::optional<double> value = m_value;
    resetGestureState();
    setTinted(false);
    if (!deliver || !m_onSelected) {
        return;
    }
    // The host may rebuild (and delete) this control from its callback, so
    // nothing here runs after it; and no exception may leave the event filter.
    const OnSelected callback = m_onSelected;
    callGuarded([&callback, hours = *value] { callback(hours); }, "SkipDurationSelector", "onSelected failed");
}

void SkipDurationSelector::cancelDrag() {
    if (!m_active && m_overlay == nullptr) {
        return;
    }
    removeOverlay();
    resetGestureState();
    setTinted(false);
}

void SkipDurationSelector::removeOverlay() {
    delete m_overlay.data();
    if (m_window != nullptr) {
        m_window->removeEventFilter(this);
    }
    if (m_keyHandlerRegistered) {
        qApp->removeEventFilter(this);
        m_keyHandlerRegistered = false;
    }
}

void SkipDurationSelector::resetGestureState() {
    m_active = false;
    m_pointer.reset();
    m_value.reset();
    m_activeScale.reset();
    m_dragDistance = 0;
}

void SkipDurationSelector::setTinted(bool tinted) {
    if (tinted) {
        QColor blue = SkipDurationScalePainter::activeColour();
        blue.setAlphaF(0.15F);
        m_child->setGraphicsEffect(new TintEffect(blue));
    } else if (m_child->graphicsEffect() != nullptr) {
        m_child->setGraphicsEffect(nullptr);
    }
}

SkipDurationScalePainter SkipDurationSelector::makePainter() const {
    return SkipDurationScalePainter(m_origin, m_upward, m_activeScale, m_value, m_style,
                                    m_innerRadius, skip_duration::kScaleLength);
}

}  // namespace mivor::ui
