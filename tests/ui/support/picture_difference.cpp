/*
 * Compares two images pixel by pixel after converting both to ARGB32. It counts the mismatches and
 * grows a bounding box around them; images of different sizes return -1 at once.
 */
#include "picture_difference.h"

#include <QRgb>

namespace mivor::test {

PictureDifference differenceOf(const QImage& first, const QImage& second) {
    PictureDifference difference;
    if (first.size() != second.size()) {
        difference.pixels = -1;
        return difference;
    }
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] != rowB[x]) {
                ++difference.pixels;
                // Uniting one-pixel rectangles grows the box to the smallest one holding every
                // difference: mismatches at (2,3) and (5,1) give x 2..5 and y 1..3.
                difference.box |= QRect(x, y, 1, 1);
            }
        }
    }
    return difference;
}

int differingPixels(const QImage& first, const QImage& second) {
    return differenceOf(first, second).pixels;
}

}  // namespace mivor::test
