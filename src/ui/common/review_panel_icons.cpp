/*
 * Draws each glyph with QPainter on a 24-unit grid stretched over the given box, saving and
 * restoring the painter around each so the caller's pen, brush and transform are unchanged
 * afterwards. sendIcon and undoIcon render a glyph into transparent pixmaps at one and two times
 * the size and gather both into a QIcon.
 */
#include "ui/common/review_panel_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mivor::ui {
namespace {

// A point of the box given in 24ths of its side, as icon grids are drawn.
QPointF at(const QRectF& box, double x, double y) {
    // For a 48-px box at the origin, (12, 6) maps to (24, 12); a box that is not square stretches
    // the grid on each axis separately.
    return {box.left() + box.width() * x / 24.0, box.top() + box.height() * y / 24.0};
}

}  // namespace

void drawUndoGlyph(QPainter& painter, const QRectF& box, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the box width sets the stroke: 2.2 grid units is 2.2 px in a 24-px box and 4.4 px in a
    // 48-px one.
    const double unit = box.width() / 24.0;
    painter.setPen(QPen(colour, 2.2 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(at(box, 5, 10));
    arc.lineTo(at(box, 14, 10));
    // The right half of the loop, curving from the top line round to the bottom line and bulging
    // out to x = 23.
    arc.cubicTo(at(box, 23, 10), at(box, 23, 20), at(box, 14, 20));
    arc.lineTo(at(box, 8, 20));
    painter.drawPath(arc);
    QPainterPath head;
    // The arrow head is an open chevron whose tip at (4.5, 10) sits just left of where the arc
    // starts.
    head.moveTo(at(box, 9, 5.5));
    head.lineTo(at(box, 4.5, 10));
    head.lineTo(at(box, 9, 14.5));
    painter.drawPath(head);
    painter.restore();
}

void drawThumbGlyph(QPainter& painter, const QRectF& box, const QColor& colour, bool up) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!up) {
        // The thumb down is the thumb up turned upside down.
        painter.translate(box.center());
        painter.rotate(180);
        painter.translate(-box.center());
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The cuff.
    painter.drawRect(QRectF(at(box, 2, 10), at(box, 6, 21)));
    // The hand with the thumb pointing up.
    QPainterPath hand;
    hand.moveTo(at(box, 8, 21));
    hand.lineTo(at(box, 8, 10));
    hand.lineTo(at(box, 13, 3));
    hand.cubicTo(at(box, 14.5, 2), at(box, 16, 3), at(box, 15.5, 5));
    hand.lineTo(at(box, 14.5, 9));
    hand.lineTo(at(box, 20.5, 9));
    hand.cubicTo(at(box, 22, 9), at(box, 23, 10.5), at(box, 22.5, 12));
    hand.lineTo(at(box, 19.5, 19.5));
    hand.cubicTo(at(box, 19, 20.5), at(box, 18.5, 21), at(box, 17.5, 21));
    hand.closeSubpath();
    painter.drawPath(hand);
    painter.restore();
}

void drawFastForwardGlyph(QPainter& painter, const QRectF& box, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The first triangle's tip is at x = 12, where the second one starts, so the two touch point
    // to base.
    for (const double left : {2.0, 12.0}) {
        QPainterPath triangle;
        triangle.moveTo(at(box, left, 5));
        triangle.lineTo(at(box, left + 10, 12));
        triangle.lineTo(at(box, left, 19));
        triangle.closeSubpath();
        painter.drawPath(triangle);
    }
    painter.restore();
}

void drawSendGlyph(QPainter& painter, const QRectF& box, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    QPainterPath plane;
    plane.moveTo(at(box, 2, 21));
    plane.lineTo(at(box, 23, 12));
    plane.lineTo(at(box, 2, 3));
    // From the tail the outline cuts a notch in to (17, 12) and back out to (2, 14) before
    // closing.
    plane.lineTo(at(box, 2, 10));
    plane.lineTo(at(box, 17, 12));
    plane.lineTo(at(box, 2, 14));
    plane.closeSubpath();
    painter.drawPath(plane);
    painter.restore();
}

namespace {

template <typename Draw>
QIcon iconOf(int size, Draw draw) {
    QIcon icon;
    for (const int density : {1, 2}) {
        const int side = size * density;
        QPixmap pixmap(side, side);
        // A new QPixmap's content is undefined, and the glyphs cover only part of the box.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        draw(painter, QRectF(0, 0, side, side));
        // Painting is finished before the pixmap is handed to the icon.
        painter.end();
        // QIcon chooses among its pixmaps by the size asked for, so the 2× copy serves requests at
        // double the size.
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon sendIcon(const QColor& colour, int size) {
    // The colour is captured by reference; iconOf calls the lambda before it returns, while the
    // argument is still alive.
    return iconOf(size, [&colour](QPainter& painter, const QRectF& box) { drawSendGlyph(painter, box, colour); });
}

QIcon undoIcon(const QColor& colour, int size) {
    return iconOf(size, [&colour](QPainter& painter, const QRectF& box) { drawUndoGlyph(painter, box, colour); });
}

}  // namespace mivor::ui
