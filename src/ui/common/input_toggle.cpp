#include "ui/common/input_toggle.h"

#include "ui/common/focus_mark.h"
#include "ui/common/guarded_start.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace mivor::ui {
namespace {

// Shares of the text colour over the window colour: a faint grey for the
// idle face, a strong one for the active face and the idle icon, so the
// toggle follows the light and the dark palette alike.
constexpr double kIdleFaceShare = 0.10;
constexpr double kStrongShare = 0.60;

QColor blend(const QColor& base, const QColor& over, double share) {
    const auto mix = [share](int a, int b) { return static_cast<int>(a + (b - a) * share + 0.5); };
    return {mix(base.red(), over.red()), mix(base.green(), over.green()), mix(base.blue(), over.blue())};
}

// A keyboard outline with three rows of keys, drawn in `colour` inside `box`.
void drawKeyboardIcon(QPainter& painter, const QRectF& box, const QColor& colour) {
    const qreal unit = box.width() / 14.0;
    const QRectF body(box.left() + unit, box.top() + 3 * unit, 12 * unit, 8 * unit);
    painter.setPen(QPen(colour, unit));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body, unit, unit);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            painter.drawRect(QRectF(body.left() + (2 + 2.5 * column) * unit, body.top() + (1.5 + 2 * row) * unit,
                                    1.2 * unit, 1.2 * unit));
        }
    }
    painter.drawRect(QRectF(body.left() + 3.5 * unit, body.top() + 5.6 * unit, 5 * unit, 1.2 * unit));
}

}  // namespace

InputToggle::InputToggle(bool active, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), m_active(active), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("inputToggle"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Toggle typing input"));
    setAccessibleName(QStringLiteral("Toggle typing input"));
    // A click leaves the focus where it is (the answer field), Tab reaches it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this,
            [this] { callGuarded(m_onTap, "InputToggle", "onTap failed"); });
}

void InputToggle::setActive(bool active) {
    if (active != m_active) {
        m_active = active;
        update();
    }
}

QSize InputToggle::sizeHint() const {
    const int side = kIconSize + 2 * kPadding;
    return {side, side};
}

void InputToggle::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor window = palette().color(QPalette::Window);
    const QColor strong = blend(window, palette().color(QPalette::WindowText), kStrongShare);
    painter.setBrush(m_active ? strong : blend(window, palette().color(QPalette::WindowText), kIdleFaceShare));
    const QColor face = m_active ? strong : blend(window, palette().color(QPalette::WindowText), kIdleFaceShare);
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    if (showsFocusMark(*this)) {
        drawFocusMark(painter, QRectF(rect()), palette(), face, window, FocusMarkShape::rounded, kCornerRadius);
    }
    const QRectF icon(QPointF((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0),
                      QSizeF(kIconSize, kIconSize));
    drawKeyboardIcon(painter, icon, m_active ? window : strong);
}

}  // namespace mivor::ui
