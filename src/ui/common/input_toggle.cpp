#include "ui/common/input_toggle.h"

#include "ui/common/guarded_start.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace mivor::ui {
namespace {

const QColor kGrey200(0xEE, 0xEE, 0xEE);
const QColor kGrey600(0x75, 0x75, 0x75);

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
    setFocusPolicy(Qt::NoFocus);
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
    painter.setBrush(m_active ? kGrey600 : kGrey200);
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    const QRectF icon(QPointF((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0),
                      QSizeF(kIconSize, kIconSize));
    drawKeyboardIcon(painter, icon, m_active ? QColor(Qt::white) : kGrey600);
}

}  // namespace mivor::ui
