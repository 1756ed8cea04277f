#pragma once

// The statistics screen's small icons, drawn with QPainter so they look the
// same under every icon theme. Interface thread (they make pixmaps).

#include <QColor>
#include <QIcon>

namespace mivor::ui {

enum class ChevronDirection { left, right, down };

// A chevron pointing the given way.
QIcon statsChevronIcon(ChevronDirection direction, const QColor& colour, int size);
// A calendar page.
QIcon statsCalendarIcon(const QColor& colour, int size);

}  // namespace mivor::ui
