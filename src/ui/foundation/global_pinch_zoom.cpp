// GlobalPinchZoom and its lens. The zoom follows the pointers through an
// application event filter that sees the main window's QWindow events (in
// window coordinates, before the widgets); the lens forwards what it
// receives to the content under the inverse-mapped point. The content keeps
// its untransformed geometry under the lens, so mapping a lens point to the
// content is one inverse transform.

#include "ui/foundation/global_pinch_zoom.h"

#include "ui/common/pointer_lens.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTimer>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace mivor::ui {

class ZoomLens final : public QWidget, public PointerLens {
public:
    explicit ZoomLens(GlobalPinchZoom* zoom) : QWidget(zoom), m_zoom(zoom) {
        setObjectName(QStringLiteral("zoomLens"));
        setAttribute(Qt::WA_AcceptTouchEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Moves without a button reach the content too: its hover looks,
        // tool tips and hover look-ups follow the pointer.
        setMouseTracking(true);
        hide();
    }

    QWidget* widgetUnder(QPointF global, QPointF& untransformedGlobal) const override {
        const QPointF content = m_zoom->model().toContent(m_zoom->mapFromGlobal(global));
        untransformedGlobal = m_zoom->mapToGlobal(content);
        QWidget* root = m_zoom->content();
        if (root == nullptr || !root->geometry().contains(content.toPoint())) {
            return nullptr;
        }
        const QPoint inRoot = root->mapFromParent(content.toPoint());
        QWidget* child = root->childAt(inRoot);
        return child != nullptr ? child : root;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        QWidget* root = m_zoom->content();
        if (root == nullptr) {
            return;
        }
        painter.translate(m_zoom->model().offset());
        painter.scale(m_zoom->model().scale(), m_zoom->model().scale());
        painter.translate(root->pos());
        root->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }

    // no key: the lens hands the pointer on to the widget seen under it;
    // the keys go to the focused widget as ever.
    void mousePressEvent(QMouseEvent* event) override { forwardMouse(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { forwardMouse(event); }
    void mouseMoveEvent(QMouseEvent* event) override { forwardMouse(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { forwardMouse(event); }

    void wheelEvent(QWheelEvent* event) override {
        QPointF global;
        QWidget* target = widgetUnder(event->globalPosition(), global);
        if (target == nullptr) {
            return;
        }
        QWheelEvent forwarded(target->mapFromGlobal(global), global, event->pixelDelta(), event->angleDelta(),
                              event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                              event->source(), event->pointingDevice());
        QApplication::sendEvent(target, &forwarded);
        event->setAccepted(forwarded.isAccepted());
    }

    bool event(QEvent* event) override {
        switch (event->type()) {
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TouchCancel:
                forwardTouch(static_cast<QTouchEvent*>(event));
                return true;
            case QEvent::ToolTip:
                forwardToolTip(static_cast<QHelpEvent*>(event));
                return true;
            case QEvent::Leave:
                hoverOver(nullptr, {}, {});
                return QWidget::event(event);
            default:
                return QWidget::event(event);
        }
    }

    void hideEvent(QHideEvent* event) override {
        // The content is under the pointer again; Qt tells it so itself.
        hoverOver(nullptr, {}, {});
        QWidget::hideEvent(event);
    }

private:
    // no key: hands the pointer on (see mousePressEvent).
    void forwardMouse(QMouseEvent* event) {
        // Always taken here, so the lens keeps the moves and the release.
        event->accept();
        QPointF global;
        QWidget* target = nullptr;
        if (event->type() == QEvent::MouseMove && event->buttons() == Qt::NoButton && !m_pressed) {
            forwardHover(event);
            return;
        }
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            target = widgetUnder(event->globalPosition(), global);
            m_pressed = target;
            if (event->type() == QEvent::MouseButtonPress) {
                giveClickFocus(target);
            }
        } else {
            widgetUnder(event->globalPosition(), global);
            target = m_pressed.data();
        }
        if (target == nullptr) {
            return;
        }
        QMouseEvent forwarded(event->type(), target->mapFromGlobal(global), target->window()->mapFromGlobal(global),
                              global, event->button(), event->buttons(), event->modifiers(), event->source(),
                              event->pointingDevice());
        QApplication::sendEvent(target, &forwarded);
        if (event->type() == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton) {
            m_pressed = nullptr;
            // As after a real release, the widget under the pointer is the
            // hovered one again.
            QPointF seen;
            hoverOver(widgetUnder(event->globalPosition(), seen), seen, event->globalPosition());
        }
    }

    // A move without a pressed widget: the hover moves to the widget seen
    // under the pointer, which gets the move (Qt drops it for a widget that
    // does not track the mouse, as it does for a real one, and sends the
    // hover move events that go with it).
    void forwardHover(QMouseEvent* event) {
        QPointF global;
        QWidget* target = widgetUnder(event->globalPosition(), global);
        hoverOver(target, global, event->globalPosition());
        if (target == nullptr) {
            return;
        }
        QMouseEvent forwarded(QEvent::MouseMove, target->mapFromGlobal(global), target->window()->mapFromGlobal(global),
                              global, Qt::NoButton, Qt::NoButton, event->modifiers(), event->source(),
                              event->pointingDevice());
        QApplication::sendEvent(target, &forwarded);
    }

    // Moves the hover to `target` (null: off the content) as Qt's own enter
    // and leave dispatch does: the widgets left, from the deepest up to the
    // first shared ancestor, get Leave, lose WA_UnderMouse and, with
    // WA_Hover, get HoverLeave; then the widgets entered, from the outermost
    // down, get the same in reverse. The chain ends at the content's root;
    // the widgets above it are under the lens and stay under the mouse.
    // `untransformed` is the pointer's point where the content lies
    // unscaled, `seen` where it is on the screen.
    void hoverOver(QWidget* target, QPointF untransformed, QPointF seen) {
        if (target == m_hovered.data()) {
            return;
        }
        const std::vector<QPointer<QWidget>> before = hoverChain(m_hovered.data());
        const std::vector<QPointer<QWidget>> after = hoverChain(target);
        m_hovered = target;
        const auto contains = [](const std::vector<QPointer<QWidget>>& chain, const QWidget* widget) {
            return std::find(chain.begin(), chain.end(), widget) != chain.end();
        };
        for (const QPointer<QWidget>& left : before) {
            if (!left || contains(after, left.data())) {
                continue;
            }
            left->setAttribute(Qt::WA_UnderMouse, false);
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(left.data(), &leave);
            if (left && left->testAttribute(Qt::WA_Hover)) {
                QHoverEvent hover(QEvent::HoverLeave, QPointF(-1, -1), seen, left->mapFromGlobal(untransformed));
                QApplication::sendEvent(left.data(), &hover);
            }
        }
        for (auto it = after.rbegin(); it != after.rend(); ++it) {
            const QPointer<QWidget>& entered = *it;
            if (!entered || contains(before, entered.data())) {
                continue;
            }
            entered->setAttribute(Qt::WA_UnderMouse, true);
            const QPointF local = entered->mapFromGlobal(untransformed);
            QEnterEvent enter(local, entered->window()->mapFromGlobal(untransformed), untransformed);
            QApplication::sendEvent(entered.data(), &enter);
            if (entered && entered->testAttribute(Qt::WA_Hover)) {
                QHoverEvent hover(QEvent::HoverEnter, local, seen, QPointF(-1, -1));
                QApplication::sendEvent(entered.data(), &hover);
            }
        }
    }

    // `widget` and its parents up to the content's root, deepest first.
    std::vector<QPointer<QWidget>> hoverChain(QWidget* widget) const {
        std::vector<QPointer<QWidget>> chain;
        for (QWidget* current = widget; current != nullptr && current != m_zoom; current = current->parentWidget()) {
            chain.emplace_back(current);
        }
        return chain;
    }

    // Qt asks the widget it last sent a plain move to, the lens, for its
    // tool tip; the widget seen under the pointer answers (or its parents),
    // shown where the pointer is.
    void forwardToolTip(QHelpEvent* event) {
        QPointF global;
        QWidget* target = widgetUnder(event->globalPos(), global);
        if (target == nullptr) {
            event->ignore();
            return;
        }
        QHelpEvent forwarded(QEvent::ToolTip, target->mapFromGlobal(global).toPoint(), event->globalPos());
        QApplication::sendEvent(target, &forwarded);
        event->setAccepted(forwarded.isAccepted());
    }

    // What a spontaneous press does and a sent one does not: the first
    // widget up from the pressed one that takes focus by click gets it.
    static void giveClickFocus(QWidget* widget) {
        for (QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
            if (current->isEnabled() && (current->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
                current->setFocus(Qt::MouseFocusReason);
                return;
            }
            if (current->isWindow()) {
                return;
            }
        }
    }

    // A touch sequence goes to the touch-taking widget under its first
    // point; with none, the lens ignores it and Qt makes mouse events of it,
    // which forwardMouse passes on.
    void forwardTouch(QTouchEvent* event) {
        if (event->type() == QEvent::TouchBegin) {
            m_touched = nullptr;
            if (!event->points().isEmpty()) {
                QPointF global;
                for (QWidget* current = widgetUnder(event->points().first().globalPosition(), global);
                     current != nullptr && current != m_zoom; current = current->parentWidget()) {
                    if (current->testAttribute(Qt::WA_AcceptTouchEvents)) {
                        m_touched = current;
                        break;
                    }
                }
            }
        }
        QWidget* target = m_touched.data();
        if (target == nullptr) {
            event->ignore();
            return;
        }
        QList<QEventPoint> points;
        for (const QEventPoint& point : event->points()) {
            QPointF global;
            widgetUnder(point.globalPosition(), global);
            // The public constructor's scene position is the point's
            // position, which Qt hands to the receiver as is: its own.
            points.append(QEventPoint(point.id(), point.state(), target->mapFromGlobal(global), global));
        }
        QTouchEvent forwarded(event->type(), event->pointingDevice(), event->modifiers(), points);
        QApplication::sendEvent(target, &forwarded);
        event->setAccepted(forwarded.isAccepted());
        if (event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel) {
            m_touched = nullptr;
        }
    }

    GlobalPinchZoom* m_zoom;
    QPointer<QWidget> m_pressed;
    QPointer<QWidget> m_touched;
    QPointer<QWidget> m_hovered;
};

GlobalPinchZoom::GlobalPinchZoom(QWidget* parent)
    : QWidget(parent), m_lens(new ZoomLens(this)), m_frameTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("globalPinchZoom"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frameTimer->setInterval(kFrameInterval);
    connect(m_frameTimer, &QTimer::timeout, m_lens, qOverload<>(&QWidget::update));
    qApp->installEventFilter(this);
}

GlobalPinchZoom::~GlobalPinchZoom() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

void GlobalPinchZoom::setContent(QWidget* content) {
    m_content = content;
    layout()->addWidget(content);
    m_lens->raise();
}

QWidget* GlobalPinchZoom::lens() const {
    return m_lens;
}

void GlobalPinchZoom::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_model.setViewport(size());
    m_lens->setGeometry(rect());
}

// no key: the pinch zoom follows the pointers, and takes none.
bool GlobalPinchZoom::eventFilter(QObject* watched, QEvent* event) {
    // Only the main window's own events, where every pointer arrives first.
    if (!watched->isWindowType() || window() == nullptr || watched != window()->windowHandle()) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            watchMouse(event);
            break;
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            watchTouch(event);
            break;
        default:
            break;
    }
    return false;
}

// no key: the pinch zoom (see eventFilter).
void GlobalPinchZoom::watchMouse(QEvent* event) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // A touch already counted as its own pointer.
    if (mouse->source() != Qt::MouseEventNotSynthesized) {
        return;
    }
    const QPointF position = mapFrom(window(), mouse->position());
    bool changed = false;
    if (event->type() == QEvent::MouseButtonPress) {
        changed = m_model.press(kMousePointer, position);
    } else if (event->type() == QEvent::MouseMove) {
        if (mouse->buttons() == Qt::NoButton) {
            return;
        }
        changed = m_model.move(kMousePointer, position);
    } else if (mouse->buttons() == Qt::NoButton) {
        changed = m_model.release(kMousePointer);
    }
    redraw(changed);
}

void GlobalPinchZoom::watchTouch(QEvent* event) {
    const auto* touch = static_cast<QTouchEvent*>(event);
    bool changed = false;
    if (event->type() == QEvent::TouchCancel) {
        std::vector<int> touching;
        for (const auto& [id, position] : m_model.pointers()) {
            if (id != kMousePointer) {
                touching.push_back(id);
            }
        }
        for (const int id : touching) {
            changed = m_model.cancel(id) || changed;
        }
        redraw(changed);
        return;
    }
    for (const QEventPoint& point : touch->points()) {
        // At the QWindow a point's position is in window coordinates.
        const QPointF position = mapFrom(window(), point.position());
        switch (point.state()) {
            case QEventPoint::State::Pressed:
                changed = m_model.press(point.id(), position) || changed;
                break;
            case QEventPoint::State::Updated:
                changed = m_model.move(point.id(), position) || changed;
                break;
            case QEventPoint::State::Released:
                changed = m_model.release(point.id()) || changed;
                break;
            default:
                break;
        }
    }
    redraw(changed);
}

void GlobalPinchZoom::redraw(bool changed) {
    const bool zoomed = m_model.scale() > 1.0;
    if (zoomed && !m_lens->isVisible()) {
        m_lens->setGeometry(rect());
        m_lens->raise();
        m_lens->show();
        m_frameTimer->start();
    } else if (!zoomed && m_lens->isVisible()) {
        m_lens->hide();
        m_frameTimer->stop();
    }
    if (changed && zoomed) {
        m_lens->update();
    }
}

}  // namespace mivor::ui
