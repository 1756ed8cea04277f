#pragma once

// The contrast of a label against its fill, read from grabbed pixels the way
// the accessibility guidelines compute it: (L1 + 0.05) / (L2 + 0.05) of the
// relative luminances of the lighter and the darker colour, from 1:1 to 21:1.

#include "ui/common/colour_contrast.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <ostream>

namespace mivor::test {

// The program draws its focus marks by the same measure.
using ui::contrastRatio;
using ui::relativeLuminance;

// What a label in an area of a picture reads at.
struct LabelContrast {
    // The colour most pixels of the area have.
    QColor fill;
    // The pixel that stands farthest from the fill: the core of a stroke of
    // the label, where the text colour is drawn whole.
    QColor label;
    double ratio = 1;
};

// The label contrast inside `area` of `image` (clipped to the image). An
// area without a label reads 1:1.
LabelContrast labelContrast(const QImage& image, const QRect& area);

void PrintTo(const LabelContrast& contrast, std::ostream* out);

}  // namespace mivor::test
