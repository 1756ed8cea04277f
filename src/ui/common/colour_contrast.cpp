/*
 * Linearises each sRGB channel, weights the channels into a luminance and takes the ratio.
 */
#include "ui/common/colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace mivor::ui {

double relativeLuminance(const QColor& colour) {
    const auto linear = [](double channel) {
        // White gives 1 in every channel and a luminance of 1; against black, (1 + 0.05) / (0 +
        // 0.05) = 21.
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace mivor::ui
