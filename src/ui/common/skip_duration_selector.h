#pragma once

// A press-and-drag control for choosing a duration in hours. It wraps a host
// widget (a button with its tooltip); pressing it with a mouse, pen or
// touchpad opens the dial at once, a touch after a 200 ms hold. The dial is a
// full-window overlay with three rays; dragging outward along one of them and
// releasing delivers the hours under the pointer. Escape closes it without
// delivering. Interface thread only.

#include "ui/common/skip_duration_geometry.h"
#include "ui/common/skip_duration_scale_painter.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace mivor::ui {

class SkipDurationOverlay;

class SkipDurationSelector : public QWidget {
    Q_OBJECT

public:
    using OnSelected = std::function<void(double hours)>;

    // child is reparented into the selector and fills it. onSelected (may be
    // empty) receives at most one value per opening, on release, in
    // (0, maxHours of the ray]. With centreHorizontally the dial opens at the
    // window's horizontal middle. The selector's own enabled state is the
    // control's: disabled, it neither opens nor delivers, and disabling it
    // while open closes the dial.
    SkipDurationSelector(QWidget* child, OnSelected onSelected, bool centreHorizontally = false,
                         double innerRadius = skip_duration::kDefaultInnerRadius,
                         QWidget* parent = nullptr);
    ~SkipDurationSelector() override;

    void setOnSelected(OnSelected onSelected);

    // What the dial shows; positions are in the window's coordinates.
    bool isActive() const { return m_active; }
    QPointF origin() const { return m_origin; }
    bool isUpward() const { return m_upward; }
    std::optional<int> activeScale() const { return m_activeScale; }
    std::optional<double> value() const { return m_value; }
    // The overlay while the dial is shown, else null.
    QWidget* overlay() const;

    // How long a touch must rest on the control before the dial opens.
    static constexpr int kTouchHoldMs = 200;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool handleChildEvent(QEvent* event);
    bool handleTouch(QEvent* event);
    bool handleKey(QEvent* event);

    void activate(QPointF windowPosition);
    // The dimming and the scales' colours for the palette of `host`.
    void takeColours(const QWidget& host);
    void updateDrag(QPointF windowPosition);
    void endDrag();
    void cancelDrag();
    void removeOverlay();
    void resetGestureState();
    void setTinted(bool tinted);
    SkipDurationScalePainter makePainter() const;
    QPointF toWindow(QPointF globalPosition) const;

    QWidget* m_child;
    OnSelected m_onSelected;
    bool m_centreHorizontally;
    double m_innerRadius;

    bool m_active = false;
    // The mouse button that opened the dial; absent for touch.
    std::optional<Qt::MouseButton> m_pointer;
    std::optional<double> m_value;
    std::optional<int> m_activeScale;
    QPointF m_lastPosition;
    QPointF m_origin;
    bool m_upward = false;
    double m_dragDistance = 0;
    SkipDurationScaleStyle m_style;
    QColor m_dimColour;

    QPointer<SkipDurationOverlay> m_overlay;
    // The window the overlay and key filter were installed on.
    QPointer<QWidget> m_window;
    bool m_keyHandlerRegistered = false;

    // A touch waiting for its hold to end, in window coordinates.
    QTimer* m_touchHold;
    std::optional<int> m_touchId;
    QPointF m_touchStart;
    QPointF m_touchPosition;
};

}  // namespace mivor::ui
