#include "picture_difference.h"

namespace mivor::test {

int differingPixels(const QImage& first, const QImage& second) {
    if (first.size() != second.size()) {
        return -1;
    }
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return differing;
}

}  // namespace mivor::test
