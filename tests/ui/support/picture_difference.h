#pragma once

// How far two pictures of a widget are apart, for tests that compare a
// widget after a change with one made fresh.

#include <QImage>
#include <QRect>

namespace mivor::test {

// Where two pictures differ: how many pixels (colours compared with their
// alpha), within which box; -1 pixels when their sizes differ.
struct PictureDifference {
    int pixels = 0;
    QRect box;
};

PictureDifference differenceOf(const QImage& first, const QImage& second);

// differenceOf(first, second).pixels.
int differingPixels(const QImage& first, const QImage& second);

}  // namespace mivor::test
