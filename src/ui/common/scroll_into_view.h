#pragma once

// A part of a widget that the keyboard moves to (a table's current cell, a
// painted row) shown in every scroll area whose page holds the widget, as
// Qt's scroll area shows a widget the focus moves to. Interface thread only.

#include <QRect>

class QWidget;

namespace mivor::ui {

// Scrolls each scroll area (QScrollArea) around `widget`, innermost first,
// so that `box` (in the widget's coordinates) shows: all of it when it fits,
// else its top. `above` and `below` px beside it are kept in view as well,
// for what lies over the area's edges (a pinned header, a bar along the
// bottom).
void scrollIntoView(const QWidget& widget, const QRect& box, int above = 0, int below = 0);

}  // namespace mivor::ui
