#pragma once

// The review panel's glyphs, drawn with QPainter into a square box so they
// scale with the panel and look the same under every icon theme: undo, the
// two thumbs, fast-forward and send. Interface thread (they paint).

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace mivor::ui {

// An arrow curving back to the left.
void drawUndoGlyph(QPainter& painter, const QRectF& box, const QColor& colour);
// A filled hand with the thumb up (up) or down.
void drawThumbGlyph(QPainter& painter, const QRectF& box, const QColor& colour, bool up);
// Two filled triangles pointing right.
void drawFastForwardGlyph(QPainter& painter, const QRectF& box, const QColor& colour);
// A filled paper plane pointing right.
void drawSendGlyph(QPainter& painter, const QRectF& box, const QColor& colour);

// The glyphs as icons of size px (with a double-density copy).
QIcon sendIcon(const QColor& colour, int size = 24);
QIcon undoIcon(const QColor& colour, int size = 24);

}  // namespace mivor::ui
