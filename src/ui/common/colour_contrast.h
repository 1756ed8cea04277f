#pragma once

// How far two colours stand apart to the eye, as the web content
// accessibility guidelines compute it: (L1 + 0.05) / (L2 + 0.05) of the
// relative luminances of the lighter and the darker colour, from 1:1 to 21:1.

#include <QColor>

namespace mivor::ui {

// The relative luminance of an opaque sRGB colour, 0 (black) to 1 (white).
double relativeLuminance(const QColor& colour);

// The contrast ratio of two opaque colours, 1 to 21, in either order.
double contrastRatio(const QColor& first, const QColor& second);

}  // namespace mivor::ui
