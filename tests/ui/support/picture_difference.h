#pragma once

// How far two pictures of a widget are apart, for tests that compare a
// widget after a change with one made fresh.

#include <QImage>

namespace mivor::test {

// The number of pixels whose colours differ (alpha included), or -1 when
// the sizes differ.
int differingPixels(const QImage& first, const QImage& second);

}  // namespace mivor::test
