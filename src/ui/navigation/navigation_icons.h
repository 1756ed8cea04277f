#pragma once

// The icons of the top bar and the drawer, drawn with QPainter on a 24-unit
// grid in the application palette's button-text colour at the moment they
// are drawn, so they follow a change of theme without being rebuilt.
// Interface thread (they paint).

#include "ui/foundation/navigation_glyph.h"

#include <QIcon>

namespace mivor::ui {

QIcon navigationIcon(NavigationGlyph glyph);

}  // namespace mivor::ui
