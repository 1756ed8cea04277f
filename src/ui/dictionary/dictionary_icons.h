#pragma once

// The icons of the dictionary dialog's controls that the kit lacks: a globe
// (external sources) and two stacked sheets (copy), drawn with QPainter in
// the given colour. Interface thread (they make pixmaps).

#include <QColor>
#include <QIcon>

namespace mivor::ui {

QIcon globeIcon(const QColor& colour, int size = 24);
QIcon copyIcon(const QColor& colour, int size = 24);

}  // namespace mivor::ui
