/*
 * Paints the dictionary dialog's globe and copy icons as stroked outlines. Each icon function
 * hands a drawing on a 24-unit grid to paintGridIcon, which scales that grid to the pixmap side
 * and sets an unfilled, round-capped pen in the given colour before running the drawing.
 */
#include "ui/dictionary/dictionary_icons.h"

#include "ui/common/painted_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace mivor::ui {
namespace {

// Drawn at twice the size too, for high-density screens; `draw` works on a
// 24-unit grid.
QIcon paintGridIcon(int size, const QColor& colour, const std::function<void(QPainter&)>& draw) {
    return paintIcon(size, [&colour, &draw](QPainter& painter, double side) {
        // Maps the 24-unit grid onto the pixmap side: with side 48 the scale is 2, so the pen's
        // 1.8 width is drawn 3.6 pixels wide.
        painter.scale(side / 24.0, side / 24.0);
        painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        draw(painter);
    });
}

}  // namespace

QIcon globeIcon(const QColor& colour, int size) {
    return paintGridIcon(size, colour, [](QPainter& painter) {
        // An outer circle of radius 9, an inner ellipse 4 wide for the meridian, then the equator
        // and two parallels 4.5 units above and below it.
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawEllipse(QPointF(12, 12), 4, 9);
        painter.drawLine(QPointF(3, 12), QPointF(21, 12));
        painter.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
        painter.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
    });
}

QIcon copyIcon(const QColor& colour, int size) {
    return paintGridIcon(size, colour, [](QPainter& painter) {
        // The front sheet. The path below draws only the left and top edges of the sheet behind,
        // with a rounded corner, so that sheet looks hidden under the front one.
        painter.drawRoundedRect(QRectF(8, 7, 11, 14), 1.5, 1.5);
        QPainterPath back;
        back.moveTo(5, 16);
        back.lineTo(5, 4.5);
        back.quadTo(5, 3, 6.5, 3);
        back.lineTo(15, 3);
        painter.drawPath(back);
    });
}

}  // namespace mivor::ui
