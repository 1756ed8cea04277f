#pragma once

// Changing a window's size as a user does, and waiting for the window
// system's answer: at once on the offscreen platform, later under a window
// manager, which may also answer with a size of its own.

#include <gtest/gtest.h>

#include <QSize>

#include <ostream>

class QWidget;

namespace mivor::test {

// A size of a window: `size`, or maximised (then `size` is not used).
struct WindowSize {
    QSize size;
    bool maximised = false;

    friend void PrintTo(const WindowSize& shown, std::ostream* os) {
        if (shown.maximised) {
            *os << "maximised";
        } else {
            *os << shown.size.width() << "x" << shown.size.height();
        }
    }
};

inline constexpr WindowSize kMaximised{{}, true};

// Restores `window` and resizes it, or maximises it, then waits (up to
// kUiWaitMs) until it has that size, or is maximised at a new size, and
// runs what that size brings on (settle). The failure says the size it has.
::testing::AssertionResult setWindowSize(QWidget& window, const WindowSize& size);

}  // namespace mivor::test
