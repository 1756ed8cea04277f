#pragma once

// Small icons drawn with QPainter, so they look the same under every icon
// theme and take the colour they are given (a style sheet's colour does not
// tint an icon): a filled circle with a tick or a cross, an eye, three
// vertical dots, a cross, a clock with a backward arrow (history), the
// speaker, muted speaker and stop of speech playback, a bin (delete), a
// floppy disk (save), a magnifier (search) and a clipboard (paste).
// Interface thread (they make pixmaps), with a QApplication.

#include <QColor>
#include <QIcon>

#include <array>
#include <functional>

class QPainter;

namespace mivor::ui {

// The drawings of this file.
enum class PaintedIcon {
    checkCircle,
    cancelCircle,
    eye,
    moreVert,
    close,
    history,
    speaker,
    speakerOff,
    stop,
    bin,
    save,
    search,
    paste,
};
inline constexpr std::array kPaintedIcons{
    PaintedIcon::checkCircle, PaintedIcon::cancelCircle, PaintedIcon::eye,
    PaintedIcon::moreVert,    PaintedIcon::close,        PaintedIcon::history,
    PaintedIcon::speaker,     PaintedIcon::speakerOff,   PaintedIcon::stop,
    PaintedIcon::bin,         PaintedIcon::save,         PaintedIcon::search,
    PaintedIcon::paste};

// An icon of `size` pixels drawn by `draw(painter, side)` on a transparent
// square of `side` pixels, antialiased, at that size and at twice it (for
// high-density screens).
QIcon paintIcon(int size, const std::function<void(QPainter&, double)>& draw);

// `which` in `colour` at `size` pixels (and twice that), as paintIcon
// draws it. A look (drawing, colour, size) is painted once and shared by
// every caller while it stays among the application's most recently used
// looks: a list's rows share their icons' pixmaps.
QIcon paintedIcon(PaintedIcon which, const QColor& colour, int size = 24);

// The same look painted anew, shared with nothing: the pixels paintedIcon's
// must equal.
QIcon paintFreshIcon(PaintedIcon which, const QColor& colour, int size = 24);

// paintedIcon of the drawing the name says.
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
