/*
 * Paints a round grading button as a tinted circle with a check or a cross, all sized by a scale
 * factor. setScale fixes the widget to the scaled diameter. hitButton counts only presses inside
 * the circle. Whether a tap handler is set, which TapButton tracks, picks the drawn colour and
 * whether a press darkens the fill.
 */
#include "ui/common/decision_button.h"

#include "ui/common/focus_mark.h"
#include "ui/common/review_panel_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <exception>
#include <utility>

namespace mivor::ui {
namespace {

const QColor kDecisionGrey(0x9E, 0x9E, 0x9E);

}  // namespace

DecisionButton::DecisionButton(Icon icon, QColor colour, std::function<void()> onTap,
                               const QString& tooltip, QWidget* parent)
    : TapButton("DecisionButton", parent), m_icon(icon), m_colour(colour) {
    setObjectName(QStringLiteral("decisionButton"));
    if (!tooltip.isEmpty()) {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
    }
    // A click must not take the focus from the answer field beside it.
    setFocusPolicy(Qt::TabFocus);
    // This gives the button its fixed 82 by 82 size before the first paint.
    setScale(1);
    setOnTap(std::move(onTap));
}

void DecisionButton::setScale(double scale) {
    m_scale = scale;
    // The size is fixed, not just hinted; at scale 0.5 the side is lround(41) = 41 px.
    setFixedSize(sizeHint());
    update();
}

QColor DecisionButton::effectiveColour() const {
    return hasOnTap() ? m_colour : kDecisionGrey;
}

QSize DecisionButton::sizeHint() const {
    const int side = static_cast<int>(std::lround(kDiameter * m_scale));
    return {side, side};
}

// Only points inside the inscribed circle count, so the square's corners miss; using width alone
// relies on the fixed size being square.
bool DecisionButton::hitButton(const QPoint& position) const {
    const QPointF centre = QRectF(rect()).center();
    const QPointF offset = QPointF(position) - centre;
    const double radius = width() / 2.0;
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

void DecisionButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = effectiveColour();
    const double border = kBorder * m_scale;
    // Insetting by half the border keeps the pen inside the widget; at scale 1 the inset is 1.5
    // px.
    const QRectF circle = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);

    QColor fill = colour;
    // Without a handler the fill stays at 0.1 even while down, so a press shows no response.
    fill.setAlphaF(isDown() && hasOnTap() ? 0.2F : 0.1F);
    painter.setBrush(fill);
    painter.setPen(QPen(colour, border));
    painter.drawEllipse(circle);
    if (showsFocusMark(*this)) {
        // Inside the border, so Tab shows where it stands.
        const double gap = border + 2 * m_scale;
        const QColor window = palette().color(QPalette::Window);
        drawFocusMark(painter, circle.adjusted(gap, gap, -gap, -gap), palette(), window, window,
                      FocusMarkShape::round);
    }

    // The icon in a 42-px box at the centre, drawn as strokes.
    const double box = kIconSize * m_scale;
    const QPointF centre = circle.center();
    const QRectF iconBox(centre.x() - box / 2, centre.y() - box / 2, box, box);
    // The stroke is 12 percent of the box, 5.04 px at scale 1.
    QPen stroke(colour, box * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(stroke);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    if (m_icon == Icon::check) {
        // The tick's three points are fractions of the icon box, so the shape scales with it.
        path.moveTo(iconBox.left() + box * 0.18, iconBox.top() + box * 0.53);
        path.lineTo(iconBox.left() + box * 0.40, iconBox.top() + box * 0.74);
        path.lineTo(iconBox.left() + box * 0.82, iconBox.top() + box * 0.30);
    } else {
        // Each side is inset by 24 percent, 10.08 px at scale 1, leaving a cross about 21.8 px
        // across.
        const double inset = box * 0.24;
        const QRectF cross = iconBox.adjusted(inset, inset, -inset, -inset);
        path.moveTo(cross.topLeft());
        path.lineTo(cross.bottomRight());
        path.moveTo(cross.topRight());
        path.lineTo(cross.bottomLeft());
    }
    painter.drawPath(path);
}

}  // namespace mivor::ui
