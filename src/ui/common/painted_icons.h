#pragma once

// Small icons drawn with QPainter, so they look the same under every icon
// theme and take the colour they are given (a style sheet's colour does not
// tint an icon): a filled circle with a tick or a cross, an eye, three
// vertical dots, a cross, a clock with a backward arrow (history), the
// speaker, muted speaker and stop of speech playback, a bin (delete), a
// floppy disk (save), a magnifier (search) and a clipboard (paste).
// Interface thread (they make pixmaps).

#include <QColor>
#include <QIcon>

#include <functional>

class QPainter;

namespace mivor::ui {

// An icon of `size` pixels drawn by `draw(painter, side)` on a transparent
// square of `side` pixels, antialiased, at that size and at twice it (for
// high-density screens).
QIcon paintIcon(int size, const std::function<void(QPainter&, double)>& draw);

QIcon checkCircleIcon(const QColor& colour, int size = 24);
QIcon cancelCircleIcon(const QColor& colour, int size = 24);
QIcon eyeIcon(const QColor& colour, int size = 24);
QIcon moreVertIcon(const QColor& colour, int size = 24);
QIcon closeIcon(const QColor& colour, int size = 24);
QIcon historyIcon(const QColor& colour, int size = 24);
QIcon speakerIcon(const QColor& colour, int size = 24);
QIcon speakerOffIcon(const QColor& colour, int size = 24);
QIcon stopIcon(const QColor& colour, int size = 24);
QIcon deleteIcon(const QColor& colour, int size = 24);
QIcon saveIcon(const QColor& colour, int size = 24);
QIcon searchIcon(const QColor& colour, int size = 24);
QIcon pasteIcon(const QColor& colour, int size = 24);

}  // namespace mivor::ui
