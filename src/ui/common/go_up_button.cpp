/*
 * Draws a round scroll-to-top button that fades in with the scroll offset. The host passes
 * opacityForOffset's result to setOpacity, which clamps it, sets visibility and schedules a
 * repaint. paintEvent draws the disc and arrow at the stored opacity, and a click runs the stored
 * action through callGuarded.
 */
#include "ui/common/go_up_button.h"

#include "ui/common/guarded_start.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace mivor::ui {
namespace {

constexpr double kHiddenBelowPx = 100.0;
constexpr double kFullFromPx = 120.0;
constexpr double kFullOpacity = 0.85;

}  // namespace

GoUpButton::GoUpButton(std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), m_onPressed(std::move(onPressed)) {
    setObjectName(QStringLiteral("go_up_button"));
    setToolTip(QStringLiteral("Scroll back to top"));
    setAccessibleName(QStringLiteral("Scroll back to top"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kDiameter, kDiameter);
    setVisible(false);
    // An empty action is skipped, so such a button does nothing on click.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed) {
            callGuarded(m_onPressed, "main", "Go up failed");
        }
    });
}

void GoUpButton::setOpacity(double opacity) {
    const double clamped = std::clamp(opacity, 0.0, 1.0);
    // Returning on an unchanged value avoids a repaint on every scroll step while the button stays
    // fully shown or hidden.
    if (clamped == m_opacity) {
        return;
    }
    m_opacity = clamped;
    setVisible(m_opacity > 0.0);
    update();
}

double GoUpButton::opacityForOffset(double offsetPx) noexcept {
    if (offsetPx < kHiddenBelowPx) {
        return 0.0;
    }
    if (offsetPx >= kFullFromPx) {
        return kFullOpacity;
    }
    // Example: 110 px is halfway along the 20 px ramp, giving 0.85 × 10 / 20 = 0.425.
    return kFullOpacity * (offsetPx - kHiddenBelowPx) / (kFullFromPx - kHiddenBelowPx);
}

QSize GoUpButton::sizeHint() const { return {kDiameter, kDiameter}; }

void GoUpButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QColor fill = isDown() ? palette().color(QPalette::Highlight).darker(115)
                                 : palette().color(QPalette::Highlight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // Inset by one pixel so the antialiased edge is not clipped at the widget's border.
    painter.drawEllipse(rect().adjusted(1, 1, -1, -1));

    // An upward arrow: a shaft and a chevron.
    QPen pen(palette().color(QPalette::HighlightedText));
    pen.setWidthF(2.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF centre = QRectF(rect()).center();
    // arm is 8 px for the 40 px diameter, so the shaft spans 16 px through the centre and the
    // chevron's ends sit 8 px to either side.
    const double arm = kDiameter * 0.2;
    painter.drawLine(QPointF(centre.x(), centre.y() + arm), QPointF(centre.x(), centre.y() - arm));
    QPainterPath chevron;
    chevron.moveTo(centre.x() - arm, centre.y());
    chevron.lineTo(centre.x(), centre.y() - arm);
    chevron.lineTo(centre.x() + arm, centre.y());
    painter.drawPath(chevron);
}

}  // namespace mivor::ui
