// Each glyph is a few strokes on a 24 × 24 grid scaled to the requested
// rectangle. The engine paints on demand (QIcon asks it for every pixmap), so
// the colour is read when the icon is drawn: the disabled text colour for a
// disabled button, the button-text colour otherwise.

#include "ui/navigation/navigation_icons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mivor::ui {
namespace {

// Glyph coordinates are in units of this grid. paint() scales the grid to the smaller side of the
// target rectangle, so a 48 × 32 rectangle gives a scale of 32 / 24 ≈ 1.33 and a glyph anchored at
// the top-left corner.
constexpr double kGrid = 24.0;

// Fills a triangle with its tip at `tip` and its other two corners `length` back along
// angleDegrees, each turned by ±0.5 rad. Angle 0 points right and 180 points left; with y growing
// downwards, -45 points up and right. Example: tip (20.5, 8), angle 0 and length 4 give corners
// near (17.0, 9.9) and (17.0, 6.1).
void drawArrowHead(QPainter& painter, QPointF tip, double angleDegrees, double length) {
    const double angle = angleDegrees * std::numbers::pi / 180.0;
    const double spread = 0.5;
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip - QPointF(std::cos(angle - spread), std::sin(angle - spread)) * length);
    head.lineTo(tip - QPointF(std::cos(angle + spread), std::sin(angle + spread)) * length);
    head.closeSubpath();
    // The brush is restored afterwards, so the fill does not leak into later strokes, which
    // paint() draws with no brush.
    painter.save();
    painter.setBrush(painter.pen().color());
    painter.drawPath(head);
    painter.restore();
}

// Strokes with whatever pen and brush the caller set, in grid units.
void drawGlyph(QPainter& painter, NavigationGlyph glyph) {
    switch (glyph) {
        case NavigationGlyph::menu:
            for (const double y : {6.0, 12.0, 18.0}) {
                painter.drawLine(QPointF(3, y), QPointF(21, y));
            }
            break;
        case NavigationGlyph::addCircleOutline:
            painter.drawEllipse(QPointF(12, 12), 9, 9);
            painter.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
            painter.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
            break;
        // Two L-shaped strokes with heads at opposite ends. Each line stops short of its tip, and
        // the head's 4-unit length covers the gap.
        case NavigationGlyph::repeat: {
            QPainterPath top;
            top.moveTo(5, 11);
            top.lineTo(5, 8);
            top.lineTo(18, 8);
            painter.drawPath(top);
            drawArrowHead(painter, QPointF(20.5, 8), 0, 4);
            QPainterPath bottom;
            bottom.moveTo(19, 13);
            bottom.lineTo(19, 16);
            bottom.lineTo(6, 16);
            painter.drawPath(bottom);
            drawArrowHead(painter, QPointF(3.5, 16), 180, 4);
            break;
        }
        case NavigationGlyph::voiceOver:
            painter.drawEllipse(QPointF(9, 8.5), 3.5, 3.5);
            // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock. 0
            // to 180 * 16 is the upper half of the ellipse, and the two later arcs span -60° to
            // +60°, the right-hand side of their ellipses.
            painter.drawArc(QRectF(2.5, 15, 13, 10), 0, 180 * 16);
            painter.drawArc(QRectF(13, 4, 5, 9), -60 * 16, 120 * 16);
            painter.drawArc(QRectF(13, 1, 9, 15), -60 * 16, 120 * 16);
            break;
        case NavigationGlyph::search:
            painter.drawEllipse(QPointF(10, 10), 6, 6);
            painter.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
            break;
        case NavigationGlyph::helpOutline: {
            painter.drawEllipse(QPointF(12, 12), 9, 9);
            QPainterPath hook;
            hook.moveTo(9.2, 9.6);
            hook.cubicTo(9.2, 6.4, 14.8, 6.4, 14.8, 9.6);
            hook.cubicTo(14.8, 11.6, 12, 11.8, 12, 14);
            painter.drawPath(hook);
            // The dot is filled in the pen colour; the brush is restored after it for the same
            // reason as in drawArrowHead.
            painter.save();
            painter.setBrush(painter.pen().color());
            painter.drawEllipse(QPointF(12, 17), 0.6, 0.6);
            painter.restore();
            break;
        }
        case NavigationGlyph::refresh:
            // The arc starts at 60° and runs 290° counter-clockwise, leaving a 70° gap at the
            // upper right where the head sits pointing up and right.
            painter.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 290 * 16);
            drawArrowHead(painter, QPointF(18.8, 5.2), -45, 5);
            break;
        case NavigationGlyph::folder: {
            QPainterPath folder;
            folder.moveTo(3, 6);
            folder.lineTo(9.5, 6);
            folder.lineTo(11.5, 8);
            folder.lineTo(21, 8);
            folder.lineTo(21, 19);
            folder.lineTo(3, 19);
            folder.closeSubpath();
            painter.drawPath(folder);
            break;
        }
        case NavigationGlyph::barChart:
            painter.drawLine(QPointF(6, 19), QPointF(6, 11));
            painter.drawLine(QPointF(12, 19), QPointF(12, 5));
            painter.drawLine(QPointF(18, 19), QPointF(18, 14));
            break;
        case NavigationGlyph::settings:
            painter.drawEllipse(QPointF(12, 12), 3, 3);
            painter.drawEllipse(QPointF(12, 12), 7, 7);
            // Eight teeth, one every 45°, each a radial line from the outer circle's edge (radius
            // 7) out to radius 9.5.
            for (int tooth = 0; tooth < 8; ++tooth) {
                const double angle = tooth * std::numbers::pi / 4;
                const QPointF direction(std::cos(angle), std::sin(angle));
                painter.drawLine(QPointF(12, 12) + direction * 7, QPointF(12, 12) + direction * 9.5);
            }
            break;
        case NavigationGlyph::login: {
            QPainterPath door;
            door.moveTo(13, 4);
            door.lineTo(19, 4);
            door.lineTo(19, 20);
            door.lineTo(13, 20);
            painter.drawPath(door);
            painter.drawLine(QPointF(4, 12), QPointF(13, 12));
            drawArrowHead(painter, QPointF(15, 12), 0, 4.5);
            break;
        }
        case NavigationGlyph::person:
            painter.drawEllipse(QPointF(12, 8), 4, 4);
            painter.drawArc(QRectF(4, 14, 16, 12), 0, 180 * 16);
            break;
    }
}

class GlyphEngine final : public QIconEngine {
public:
    explicit GlyphEngine(NavigationGlyph glyph) : m_glyph(glyph) {}

    // Reads the colour from the application palette on every paint. Disabled mode takes the
    // disabled group's button-text colour, and every other mode takes the active group's. The
    // state argument is ignored, so on and off draw alike.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette palette = QGuiApplication::palette();
        const QColor colour = mode == QIcon::Disabled ? palette.color(QPalette::Disabled, QPalette::ButtonText)
                                                      : palette.color(QPalette::Active, QPalette::ButtonText);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Translating before scaling puts the grid's origin at the rectangle's top-left. The
        // 1.8-unit pen scales too: a 20 px icon gets a 1.5 px line.
        painter->translate(rect.topLeft());
        const double scale = std::min(rect.width(), rect.height()) / kGrid;
        painter->scale(scale, scale);
        painter->setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        drawGlyph(*painter, m_glyph);
        painter->restore();
    }

    // Returns a new transparent pixmap of exactly `size`, painted through paint(). Nothing is
    // cached, so each request draws with the palette of that moment.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The glyph is the engine's only state; everything else is read at paint time.
    QIconEngine* clone() const override { return new GlyphEngine(m_glyph); }

private:
    NavigationGlyph m_glyph;
};

}  // namespace

QIcon navigationIcon(NavigationGlyph glyph) {
    // QIcon takes ownership of the engine.
    return QIcon(new GlyphEngine(glyph));
}

}  // namespace mivor::ui
