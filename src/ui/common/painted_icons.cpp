// The painted icons: each drawing once, as a function of the side it fills
// and its colour; the named icons are shared looks of those drawings.

#include "ui/common/painted_icons.h"

#include "core/errors.h"
#include "ui/common/icon_look_cache.h"

#include <QCoreApplication>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>

#include <cstddef>
#include <functional>

namespace mivor::ui {

// Draws the icon at scale 1 and at scale 2, adding each result both as the Normal pixmap and as a
// faded Disabled one, so every icon holds four pixmaps. Example: size 24 gives 24×24 and 48×48
// squares, and draw receives side 24.0 and then 48.0, so drawings written in fractions of side
// scale with it.
QIcon paintIcon(int size, const std::function<void(QPainter&, double)>& draw) {
    // The disabled look is painted too: the style's own turns the icon grey,
    // which leaves a grey or black icon looking just as enabled. It is the
    // normal pixmap laid over transparency, since drawing the icon twice
    // doubled what every list row's icons cost.
    constexpr double kDisabledOpacity = 0.38;
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        // The fill comes first because a new QPixmap's contents are undefined, and whatever the
        // drawing leaves untouched must stay transparent.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, size * scale);
        // The painter is ended before the pixmap is added, so the icon receives the finished
        // drawing.
        painter.end();
        icon.addPixmap(pixmap, QIcon::Normal);

        // The disabled pixmap is the finished one drawn again at 38% opacity onto a fresh
        // transparent square of the same size, so the drawing function runs only once per scale.
        QPixmap faded(pixmap.size());
        faded.fill(Qt::transparent);
        QPainter fade(&faded);
        fade.setOpacity(kDisabledOpacity);
        fade.drawPixmap(0, 0, pixmap);
        fade.end();
        icon.addPixmap(faded, QIcon::Disabled);
    }
    return icon;
}

namespace {

// The disc behind the tick and the cross. It is inset 8% on every side, so it is 84% of the side
// across and centred; at side 24 its box is 1.92, 1.92, 20.16 × 20.16.
void filledCircle(QPainter& painter, double side, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(side * 0.08, side * 0.08, side * 0.84, side * 0.84));
}

// A loudspeaker's box and cone on the left half.
void speakerBody(QPainter& painter, double side, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    QPainterPath body;
    // The outline runs along the box (12% to 29% across, 37.5% to 62.5% down) out to the cone's
    // wide edge at half the width, which spans 17% to 83% down, and back; closeSubpath joins the
    // last point to the first.
    body.moveTo(side * 0.12, side * 0.375);
    body.lineTo(side * 0.29, side * 0.375);
    body.lineTo(side * 0.50, side * 0.17);
    body.lineTo(side * 0.50, side * 0.83);
    body.lineTo(side * 0.29, side * 0.625);
    body.lineTo(side * 0.12, side * 0.625);
    body.closeSubpath();
    painter.drawPath(body);
}

// A round-capped white line a tenth of the side wide (2.4 px at 24, 4.8 px at 48). It is drawn
// over the coloured disc, whatever colour the icon is given.
QPen whiteStroke(double side) {
    return QPen(Qt::white, side * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void drawCheckCircle(QPainter& painter, double side, const QColor& colour) {
    filledCircle(painter, side, colour);
    painter.setPen(whiteStroke(side));
    QPainterPath tick;
    // The tick's short arm drops from (30%, 52%) to its corner at (44%, 66%), and its long arm
    // rises to (71%, 37%).
    tick.moveTo(side * 0.30, side * 0.52);
    tick.lineTo(side * 0.44, side * 0.66);
    tick.lineTo(side * 0.71, side * 0.37);
    painter.drawPath(tick);
}

void drawCancelCircle(QPainter& painter, double side, const QColor& colour) {
    filledCircle(painter, side, colour);
    painter.setPen(whiteStroke(side));
    // The two diagonals run between 35% and 65% of the side and cross at the centre.
    painter.drawLine(QPointF(side * 0.35, side * 0.35), QPointF(side * 0.65, side * 0.65));
    painter.drawLine(QPointF(side * 0.65, side * 0.35), QPointF(side * 0.35, side * 0.65));
}

void drawHistory(QPainter& painter, double side, const QColor& colour) {
    const QPen pen(colour, side * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Most of a clock face, open at the upper left where the arrow turns back.
    const QRectF face(side * 0.16, side * 0.14, side * 0.72, side * 0.72);
    // Qt arc angles are in sixteenths of a degree, counted counter-clockwise from three o'clock.
    // This arc starts at 150° and sweeps 300° clockwise to 210°, which leaves a 60° gap on the
    // face's left side.
    painter.drawArc(face, 150 * 16, -300 * 16);
    // The hands meet at (52%, 52%): one rises straight up to 32%, and the other runs down and to
    // the right to (66%, 60%).
    painter.drawLine(QPointF(side * 0.52, side * 0.32), QPointF(side * 0.52, side * 0.52));
    painter.drawLine(QPointF(side * 0.52, side * 0.52), QPointF(side * 0.66, side * 0.60));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The arrowhead is a filled triangle beside the gap with its point at (14%, 50%). It is drawn
    // with no pen, so only the fill shows.
    QPainterPath head;
    head.moveTo(side * 0.06, side * 0.30);
    head.lineTo(side * 0.30, side * 0.30);
    head.lineTo(side * 0.14, side * 0.50);
    head.closeSubpath();
    painter.drawPath(head);
}

void drawEye(QPainter& painter, double side, const QColor& colour) {
    painter.setPen(QPen(colour, side * 0.08));
    painter.setBrush(Qt::NoBrush);
    QPainterPath outline;
    outline.moveTo(side * 0.06, side * 0.5);
    // The two quadratic curves share their ends at 6% and 94% across the middle. Their control
    // points, at 8% and 92% down, bow one curve upward and the other downward.
    outline.quadTo(side * 0.5, side * 0.08, side * 0.94, side * 0.5);
    outline.quadTo(side * 0.5, side * 0.92, side * 0.06, side * 0.5);
    painter.drawPath(outline);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The pupil is a filled disc at the centre with a radius of 14% of the side.
    painter.drawEllipse(QPointF(side * 0.5, side * 0.5), side * 0.14, side * 0.14);
}

void drawMoreVert(QPainter& painter, double side, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Three dots run down the centre line at 22%, 50% and 78%, each with a radius of 8.5% (2.04 px
    // at side 24).
    for (const double y : {0.22, 0.5, 0.78}) {
        painter.drawEllipse(QPointF(side * 0.5, side * y), side * 0.085, side * 0.085);
    }
}

void drawClose(QPainter& painter, double side, const QColor& colour) {
    painter.setPen(QPen(colour, side * 0.09, Qt::SolidLine, Qt::RoundCap));
    // Both strokes have round caps and span 25% to 75% of the side along the two diagonals.
    painter.drawLine(QPointF(side * 0.25, side * 0.25), QPointF(side * 0.75, side * 0.75));
    painter.drawLine(QPointF(side * 0.75, side * 0.25), QPointF(side * 0.25, side * 0.75));
}

void drawSpeaker(QPainter& painter, double side, const QColor& colour) {
    speakerBody(painter, side, colour);
    painter.setPen(QPen(colour, side * 0.08, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Two sound waves; Qt's arcs are in 1/16 degree.
    for (const double radius : {0.16, 0.30}) {
        // This is a square box around the icon's centre, reaching radius·side each way: at side 24
        // the inner wave reaches 3.84 px and the outer one 7.2 px.
        const QRectF circle(side * (0.5 - radius), side * (0.5 - radius), side * radius * 2, side * radius * 2);
        // Each arc runs from −50° to +50°, a 100° arc centred on three o'clock, so both waves lie
        // right of the cone's edge at half the width.
        painter.drawArc(circle, -50 * 16, 100 * 16);
    }
}

void drawSpeakerOff(QPainter& painter, double side, const QColor& colour) {
    speakerBody(painter, side, colour);
    painter.setPen(QPen(colour, side * 0.08, Qt::SolidLine, Qt::RoundCap));
    // In place of the waves, a cross sits right of the cone, spanning 62% to 86% in both
    // directions.
    painter.drawLine(QPointF(side * 0.62, side * 0.38), QPointF(side * 0.86, side * 0.62));
    painter.drawLine(QPointF(side * 0.86, side * 0.38), QPointF(side * 0.62, side * 0.62));
}

void drawStop(QPainter& painter, double side, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // A centred square half the side wide, with corners rounded by 4% of the side.
    painter.drawRoundedRect(QRectF(side * 0.25, side * 0.25, side * 0.5, side * 0.5), side * 0.04, side * 0.04);
}

void drawBin(QPainter& painter, double side, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Lid and handle, then the bin with three slots cut out.
    painter.drawRect(QRectF(side * 0.20, side * 0.20, side * 0.60, side * 0.08));
    painter.drawRect(QRectF(side * 0.40, side * 0.13, side * 0.20, side * 0.08));
    QPainterPath bin;
    // The body is a rounded rectangle. The slots are added to the same path instead of being drawn
    // over it, so that the fill rule can cut them out.
    bin.addRoundedRect(QRectF(side * 0.26, side * 0.32, side * 0.48, side * 0.56), side * 0.05, side * 0.05);
    for (const double x : {0.35, 0.47, 0.59}) {
        bin.addRect(QRectF(side * x, side * 0.40, side * 0.06, side * 0.40));
    }
    // With odd-even filling, points inside both the body and a slot count twice and are left
    // unpainted, so the slots become transparent holes.
    bin.setFillRule(Qt::OddEvenFill);
    painter.drawPath(bin);
}

void drawSave(QPainter& painter, double side, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // A disk with its cut corner, the shutter and the label cut out.
    QPainterPath disk;
    disk.moveTo(side * 0.14, side * 0.14);
    disk.lineTo(side * 0.70, side * 0.14);
    // The cut corner is the diagonal from (70%, 14%) to (86%, 30%) at the top right.
    disk.lineTo(side * 0.86, side * 0.30);
    disk.lineTo(side * 0.86, side * 0.86);
    disk.lineTo(side * 0.14, side * 0.86);
    disk.closeSubpath();
    disk.addRect(QRectF(side * 0.26, side * 0.22, side * 0.38, side * 0.18));
    disk.addEllipse(QPointF(side * 0.5, side * 0.64), side * 0.11, side * 0.11);
    // The shutter rectangle and the label circle both lie inside the outline, so odd-even filling
    // leaves them as holes.
    disk.setFillRule(Qt::OddEvenFill);
    painter.drawPath(disk);
}

void drawSearch(QPainter& painter, double side, const QColor& colour) {
    painter.setPen(QPen(colour, side * 0.09, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // The lens is centred at 42% with a radius of 24%. Its rim meets the lower-right diagonal at
    // about 42% + 24%/√2 ≈ 59%, so a handle starting at 60% meets the rim.
    painter.drawEllipse(QPointF(side * 0.42, side * 0.42), side * 0.24, side * 0.24);
    // The handle's pen is 12% of the side, wider than the rim's 9%.
    painter.setPen(QPen(colour, side * 0.12, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(side * 0.60, side * 0.60), QPointF(side * 0.84, side * 0.84));
}

void drawPaste(QPainter& painter, double side, const QColor& colour) {
    // A clipboard: the board outlined, its clip filled, lines of text.
    painter.setPen(QPen(colour, side * 0.07, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(side * 0.20, side * 0.18, side * 0.60, side * 0.70), side * 0.05, side * 0.05);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The filled clip spans 10% to 24% down, so it straddles the board's top edge at 18%.
    painter.drawRoundedRect(QRectF(side * 0.36, side * 0.10, side * 0.28, side * 0.14), side * 0.03, side * 0.03);
    // Three text bars, each 6% of the side high, sit at 40%, 54% and 68% down.
    for (const double y : {0.40, 0.54, 0.68}) {
        painter.drawRect(QRectF(side * 0.32, side * y, side * 0.36, side * 0.06));
    }
}

using Drawing = void (*)(QPainter&, double side, const QColor& colour);

// Maps each enumerator to its drawing function. Every PaintedIcon value has a case, so the throw
// is reached only for a value outside the enumeration, such as one made by a cast.
Drawing drawingOf(PaintedIcon which) {
    switch (which) {
        case PaintedIcon::checkCircle:
            return &drawCheckCircle;
        case PaintedIcon::cancelCircle:
            return &drawCancelCircle;
        case PaintedIcon::history:
            return &drawHistory;
        case PaintedIcon::eye:
            return &drawEye;
        case PaintedIcon::moreVert:
            return &drawMoreVert;
        case PaintedIcon::close:
            return &drawClose;
        case PaintedIcon::speaker:
            return &drawSpeaker;
        case PaintedIcon::speakerOff:
            return &drawSpeakerOff;
        case PaintedIcon::stop:
            return &drawStop;
        case PaintedIcon::bin:
            return &drawBin;
        case PaintedIcon::save:
            return &drawSave;
        case PaintedIcon::search:
            return &drawSearch;
        case PaintedIcon::paste:
            return &drawPaste;
    }
    throw core::StateError("Unknown painted icon");
}

// Looks kept at once: a screen uses a handful (a history row's three icons
// come in five), and each costs its four pixmaps' memory.
constexpr std::size_t kLooksKept = 64;

// The shared looks live as long as the application: painted pixmaps must
// not outlive it, and a later application starts with none.
class SharedLooks : public QObject {
public:
    using QObject::QObject;
    IconLookCache looks{kLooksKept};
};

// The QPointer goes null once the application object deletes its SharedLooks child. The next call
// after a new application starts therefore builds a fresh, empty cache rather than reaching the
// deleted one.
IconLookCache& sharedLooks() {
    static QPointer<SharedLooks> shared;
    if (!shared) {
        shared = new SharedLooks(QCoreApplication::instance());
    }
    return shared->looks;
}

}  // namespace

// The drawing is resolved first, so an unknown icon throws before any pixmap is made. The lambda
// captures the colour by value for paintIcon's two drawing calls.
QIcon paintFreshIcon(PaintedIcon which, const QColor& colour, int size) {
    const Drawing drawing = drawingOf(which);
    return paintIcon(size, [drawing, colour](QPainter& painter, double side) {
        drawing(painter, side, colour);
    });
}

QIcon paintedIcon(PaintedIcon which, const QColor& colour, int size) {
    // The cache key is the drawing's enumerator as an int, plus the colour and the size. The
    // lambda paints a fresh icon for a look the cache has to make.
    return sharedLooks().find(IconLook(static_cast<int>(which), colour, size),
                              [&] { return paintFreshIcon(which, colour, size); });
}

// Each named function here only forwards to paintedIcon, so they share its cache with direct
// callers.
QIcon checkCircleIcon(const QColor& colour, int size) {
    return paintedIcon(PaintedIcon::checkCircle, colour, size);
}

QIcon cancelCircleIcon(const QColor& colour, int size) {
    return paintedIcon(PaintedIcon::cancelCircle, colour, size);
}

QIcon historyIcon(const QColor& colour, int size) {
    return paintedIcon(PaintedIcon::history, colour, size);
}

QIcon eyeIcon(const QColor& colour, int size) {
    return paintedIcon(PaintedIcon::eye, colour, size);
}

QIcon moreVertIcon(const QColor& colour, int size) {
    return paintedIcon(PaintedIcon::moreVert, colour, size);
}

QIcon closeIcon(const QColor& colour, int size) {
    return paintedIcon(PaintedIcon::close, colour, size);
}

QIcon speakerIcon(const QColor& colour, int size) {
    return paintedIcon(PaintedIcon::speaker, colour, size);
}

QIcon speakerOffIcon(const QColor& colour, int size) {
    return paintedIcon(PaintedIcon::speakerOff, colour, size);
}

QIcon stopIcon(const QColor& colour, int size) {
    return paintedIcon(PaintedIcon::stop, colour, size);
}

// The delete icon is the bin drawing, so its name differs from its enumerator.
QIcon deleteIcon(const QColor& colour, int size) {
    return paintedIcon(PaintedIcon::bin, colour, size);
}

QIcon saveIcon(const QColor& colour, int size) {
    return paintedIcon(PaintedIcon::save, colour, size);
}

QIcon searchIcon(const QColor& colour, int size) {
    return paintedIcon(PaintedIcon::search, colour, size);
}

QIcon pasteIcon(const QColor& colour, int size) {
    return paintedIcon(PaintedIcon::paste, colour, size);
}

}  // namespace mivor::ui
