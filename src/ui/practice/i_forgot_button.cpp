/*
 * Draws and hit-tests a round button whose colour, pressed tint and click action all depend on
 * whether a tap handler is set. The scale fixes the widget's size through sizeHint. paintEvent
 * draws the ring, an optional focus mark, the centre "I" and the lettering along the lower rim,
 * all from that scale.
 */
#include "ui/practice/i_forgot_button.h"

#include "ui/common/focus_mark.h"
#include "ui/common/guarded_start.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace mivor::ui {
namespace {

const QColor kForgotRed(0xF4, 0x43, 0x36);
const QColor kForgotGrey(0x9E, 0x9E, 0x9E);
// Qt's y axis points down, so angles grow clockwise and this start lies below and left of the
// centre. The letters are laid out by decreasing the angle, which moves them rightwards along the
// bottom of the circle.
constexpr double kStartAngle = 2.879793265790644;  // pi/2 + 5pi/12: 165 degrees
// This is an angle in radians, not pixels, and it caps the spacing so a narrow word is not spread
// thinly over the whole arc.
constexpr double kMaxGap = 0.4;

// "forgot" along the bottom of the circle, left to right, upright, the
// letters' tops towards the centre.
void paintArcLettering(QPainter& painter, const QPointF& centre, double scale, const QColor& colour) {
    const QString word = QStringLiteral("forgot");
    QFont font = painter.font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(15 * scale))));
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    std::vector<double> widths;
    double total = 0;
    for (const QChar letter : word) {
        widths.push_back(metrics.horizontalAdvance(letter));
        total += widths.back();
    }
    const double radius = IForgotButton::kArcRadius * scale;
    const double arc = IForgotButton::kArcLength * scale;
    // The arc length left over after the letters is shared among the gaps between them and turned
    // into an angle by dividing by the radius. The clamp stops a word wider than the arc from
    // getting a negative gap, and a single letter gets no gap at all.
    const double gap =
        widths.size() > 1 ? std::clamp((arc - total) / static_cast<double>(widths.size() - 1) / radius, 0.0, kMaxGap)
                          : 0.0;
    painter.setFont(font);
    painter.setPen(colour);
    double angle = kStartAngle;
    for (std::size_t index = 0; index < widths.size(); ++index) {
        const double width = widths[index];
        // Each letter first steps half its width to reach its centre, is drawn there, then steps
        // the other half plus the gap. Neighbouring advances therefore sit end to end along the
        // arc.
        angle -= width / 2 / radius;
        painter.save();
        painter.translate(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        // Rotating by the angle minus a quarter turn turns each letter's top towards the centre.
        // At the very bottom of the circle, where the angle is pi/2, there is no rotation at all.
        painter.rotate((angle - std::numbers::pi / 2) * 180 / std::numbers::pi);
        const QRectF box(-width / 2, -metrics.height() / 2, width, metrics.height());
        painter.drawText(box, Qt::AlignCenter, QString(word[static_cast<int>(index)]));
        painter.restore();
        angle -= width / 2 / radius + gap;
    }
}

}  // namespace

IForgotButton::IForgotButton(std::function<void()> onTap, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("iForgotButton"));
    setToolTip(tr("I forgot this phrase"));
    setAccessibleName(tr("I forgot this phrase"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setOnTap(std::move(onTap));
    // The handler is read when the click happens, so a later setOnTap takes effect without
    // connecting again.
    connect(this, &QAbstractButton::clicked, this, [this] { callGuarded(m_onTap, "main", "I forgot failed"); });
}

void IForgotButton::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    // A repaint is needed because colour() and the pressed tint both depend on whether a handler
    // is set.
    update();
}

QColor IForgotButton::colour() const {
    return m_onTap ? kForgotRed : kForgotGrey;
}

void IForgotButton::setScale(double scale) {
    if (scale == m_scale) {
        return;
    }
    m_scale = scale;
    // The size follows the scale: scale 1.5 gives lround(82 * 1.5) = 123 px on each side.
    setFixedSize(sizeHint());
    update();
}

QSize IForgotButton::sizeHint() const {
    const int side = static_cast<int>(std::lround(kDiameter * m_scale));
    return {side, side};
}

bool IForgotButton::hitButton(const QPoint& position) const {
    const QPointF centre = QRectF(rect()).center();
    const double dx = position.x() - centre.x();
    const double dy = position.y() - centre.y();
    // Only presses inside the inscribed circle count, not presses in the square's corners. The
    // radius comes from the width alone because the widget is square.
    return std::hypot(dx, dy) <= width() / 2.0;
}

void IForgotButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = this->colour();
    const double border = 3 * m_scale;
    // The ellipse is inset by half the pen width because the stroke is centred on the ellipse's
    // edge; without the inset, its outer half would be clipped at the widget's bounds.
    const QRectF circle = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QColor fill = colour;
    // The stronger pressed tint appears only when there is a handler, so a grey button gives no
    // sign of being pressed.
    fill.setAlphaF(isDown() && m_onTap ? 0.2F : 0.1F);
    painter.setBrush(fill);
    painter.setPen(QPen(colour, border));
    painter.drawEllipse(circle);
    if (showsFocusMark(*this)) {
        // Inside the border, as on the other round buttons.
        const double gap = border + 2 * m_scale;
        const QColor window = palette().color(QPalette::Window);
        drawFocusMark(painter, circle.adjusted(gap, gap, -gap, -gap), palette(), window, window,
                      FocusMarkShape::round);
    }

    QFont font = painter.font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(16 * m_scale))));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("I"));

    paintArcLettering(painter, QRectF(rect()).center(), m_scale, colour);
}

}  // namespace mivor::ui
