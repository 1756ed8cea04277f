/*
 * Sizes and paints the SKIP button from its scale. labelFont and sizeHint derive the font and box
 * from the constants times m_scale; setScale fixes the size again so the block layout reads the
 * new hint, and paintEvent draws a shadowed rounded face with the label.
 */
#include "ui/common/review_panel_skip_button.h"

#include "ui/common/focus_mark.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mivor::ui {
namespace {

// The label colour when the button is disabled or greyed.
const QColor kSkipGrey(0x9E, 0x9E, 0x9E);

int scaled(double length, double scale) {
    return static_cast<int>(std::lround(length * scale));
}

}  // namespace

// --- ReviewPanelSkipButton ---

ReviewPanelSkipButton::ReviewPanelSkipButton(const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent) {
    setText(QStringLiteral("SKIP"));
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::NoFocus);
    // A fixed size from the hint, renewed by setScale, keeps the button at exactly its scaled size
    // in any layout.
    setFixedSize(sizeHint());
}

void ReviewPanelSkipButton::setScale(double scale) {
    if (scale == m_scale) {
        return;
    }
    m_scale = scale;
    setFixedSize(sizeHint());
    update();
}

void ReviewPanelSkipButton::setGreyed(bool greyed) {
    if (greyed != m_greyed) {
        m_greyed = greyed;
        update();
    }
}

QFont ReviewPanelSkipButton::labelFont() const {
    QFont font = this->font();
    // At scale 0.7 the 14-px font becomes lround(9.8) = 10 px; the floor of 1 px keeps a tiny
    // scale from giving a zero pixel size.
    font.setPixelSize(std::max(1, scaled(kFontSize, m_scale)));
    font.setWeight(QFont::Bold);
    return font;
}

QSize ReviewPanelSkipButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const double width = metrics.horizontalAdvance(text()) + 2 * kHorizontalPadding * m_scale;
    const double height = metrics.height() + 2 * kVerticalPadding * m_scale;
    // Even sides put the centre, where the dial opens, on a whole pixel.
    const auto even = [](double length) { return 2 * static_cast<int>(std::ceil(length / 2)); };
    return {even(width), even(height)};
}

void ReviewPanelSkipButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = kCornerRadius * m_scale;
    // The face is lifted by 2 px at full scale, never less than 1 px; the shadow is the same face
    // moved down by that amount.
    const double lift = std::max(1.0, 2 * m_scale);
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - lift);
    const bool looksEnabled = isEnabled() && !m_greyed;

    // Raised: a soft shadow under the face.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, looksEnabled ? 50 : 20));
    painter.drawRoundedRect(face.translated(0, lift), radius, radius);

    QColor fill = palette().color(QPalette::Button);
    if (isDown()) {
        fill = fill.darker(110);
    }
    painter.setBrush(fill);
    painter.drawRoundedRect(face, radius, radius);
    if (showsFocusMark(*this)) {
        drawFocusMark(painter, face, palette(), fill, palette().color(QPalette::Window), FocusMarkShape::rounded,
                      radius);
    }

    painter.setFont(labelFont());
    painter.setPen(looksEnabled ? palette().color(QPalette::ButtonText) : kSkipGrey);
    painter.drawText(face, Qt::AlignCenter, text());
}

}  // namespace mivor::ui
