/*
 * Draws the screen's chevron and calendar icons as paths through paintIcon, in the given colour.
 * Every coordinate is a fraction of the side paintIcon passes in, so each shape keeps its
 * proportions at any requested size.
 */
#include "ui/stats/stats_icons.h"

#include "ui/common/painted_icons.h"

#include <QPainter>
#include <QPainterPath>
namespace mivor::ui {

QIcon statsChevronIcon(ChevronDirection direction, const QColor& colour, int size) {
    return paintIcon(size, [direction, colour](QPainter& painter, double side) {
        // The stroke is a tenth of the side wide, with round caps and joins, so the chevron's ends
        // and tip look soft.
        painter.setPen(QPen(colour, side * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        // Each chevron is a two-segment line whose tip lies on the centre line in the direction it
        // points. With side 20, the left one runs from (12, 5.6) to (7.6, 10) to (12, 14.4).
        switch (direction) {
            case ChevronDirection::left:
                path.moveTo(side * 0.6, side * 0.28);
                path.lineTo(side * 0.38, side * 0.5);
                path.lineTo(side * 0.6, side * 0.72);
                break;
            case ChevronDirection::right:
                path.moveTo(side * 0.4, side * 0.28);
                path.lineTo(side * 0.62, side * 0.5);
                path.lineTo(side * 0.4, side * 0.72);
                break;
            case ChevronDirection::down:
                path.moveTo(side * 0.28, side * 0.4);
                path.lineTo(side * 0.5, side * 0.62);
                path.lineTo(side * 0.72, side * 0.4);
                break;
        }
        painter.drawPath(path);
    });
}

QIcon statsCalendarIcon(const QColor& colour, int size) {
    return paintIcon(size, [colour](QPainter& painter, double side) {
        painter.setPen(QPen(colour, side * 0.08));
        painter.setBrush(Qt::NoBrush);
        // First the outline is stroked: the page, a bar under its top edge, and two short tabs
        // crossing that edge. Then the pen is dropped and three filled squares are drawn as days.
        painter.drawRoundedRect(QRectF(side * 0.14, side * 0.2, side * 0.72, side * 0.66), side * 0.08, side * 0.08);
        painter.drawLine(QPointF(side * 0.14, side * 0.38), QPointF(side * 0.86, side * 0.38));
        painter.drawLine(QPointF(side * 0.34, side * 0.1), QPointF(side * 0.34, side * 0.26));
        painter.drawLine(QPointF(side * 0.66, side * 0.1), QPointF(side * 0.66, side * 0.26));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // The squares are centred at 0.32, 0.5 and 0.68 of the side, each 0.1 of the side wide, in
        // one row below the bar.
        for (const double x : {0.32, 0.5, 0.68}) {
            painter.drawRect(QRectF(side * (x - 0.05), side * 0.52, side * 0.1, side * 0.1));
        }
    });
}

}  // namespace mivor::ui
