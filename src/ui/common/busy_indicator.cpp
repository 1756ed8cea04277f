/*
 * Turns a 270-degree arc by looping an animation from 0 to 360 every 1200 ms. Each value becomes
 * the angle for a repaint. showEvent starts the loop and hideEvent stops it.
 */
#include "ui/common/busy_indicator.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace mivor::ui {
namespace {

constexpr int kDiameter = 40;
constexpr int kStroke = 4;
constexpr int kTurnMs = 1200;

}  // namespace

BusyIndicator::BusyIndicator(QWidget* parent)
    : QWidget(parent), m_spin(new QVariantAnimation(this)), m_stroke(kStroke) {
    setObjectName(QStringLiteral("busyIndicator"));
    setAccessibleName(tr("Loading"));
    m_spin->setStartValue(0);
    m_spin->setEndValue(360);
    m_spin->setDuration(kTurnMs);
    // A loop count of -1 repeats until hideEvent stops it.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toInt();
        update();
    });
}

QSize BusyIndicator::sizeHint() const {
    return {kDiameter, kDiameter};
}

void BusyIndicator::setStrokeWidth(int width) {
    m_stroke = width;
    update();
}

bool BusyIndicator::isSpinning() const {
    return m_spin->state() == QAbstractAnimation::Running;
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The side shrinks by the stroke so half the pen stays inside; at 40 by 40 with stroke 4, side
    // is 36 at offset 2, and the pen reaches 0 to 40.
    const int side = std::min(width(), height()) - m_stroke;
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // Qt measures arcs in 1/16 degree, counter-clockwise from three o'clock.
    painter.drawArc(circle, -m_angle * 16, 270 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_spin->start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_spin->stop();
}

}  // namespace mivor::ui
