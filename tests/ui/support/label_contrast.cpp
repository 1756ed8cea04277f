/*
 * Reads a label's contrast from pixels. It counts each exact colour in the clipped area, takes the
 * most frequent colour as the fill, then takes the colour with the highest contrast ratio against
 * the fill as the label.
 */
#include "label_contrast.h"

#include <QHash>

#include <algorithm>
#include <iomanip>

namespace mivor::test {

LabelContrast labelContrast(const QImage& image, const QRect& area) {
    // Converting to RGB32 makes every pixel() an opaque value that can be compared and counted.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const QRect clipped = area.intersected(pixels.rect());
    QHash<QRgb, int> counts;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            // Exact colours are counted, so antialiased edge shades form entries of their own.
            ++counts[pixels.pixel(x, y)];
        }
    }
    LabelContrast result;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // The comparison is strict, so on a tie the colour first reached in QHash's iteration
        // order stays the fill.
        if (it.value() > most) {
            most = it.value();
            result.fill = QColor::fromRgb(it.key());
        }
    }
    // The label starts as the fill with ratio 1, so a one-colour area reads 1:1.
    result.label = result.fill;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrastRatio(QColor::fromRgb(it.key()), result.fill);
        if (ratio > result.ratio) {
            result.ratio = ratio;
            result.label = QColor::fromRgb(it.key());
        }
    }
    return result;
}

// gtest prints the value with this, for example "#000000 on #ffffff at 21.00:1".
void PrintTo(const LabelContrast& contrast, std::ostream* out) {
    *out << contrast.label.name().toStdString() << " on " << contrast.fill.name().toStdString() << " at "
         << std::fixed << std::setprecision(2) << contrast.ratio << ":1";
}

}  // namespace mivor::test
