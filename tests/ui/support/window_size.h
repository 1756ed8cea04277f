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

// Whether anything can maximise the shown `window`: on X only a window
// manager does, and one frames the windows it manages (Qt reads the frame
// from the X server when asked, so an exposed window's frame is known).
// Waits (up to kUiWaitMs) until the window is exposed.
bool canMaximise(QWidget& window);

// Restores `window` and resizes it, or maximises it, then waits (up to
// kUiWaitMs) until the window system has answered with that size (or, for
// maximised, with a new size), and runs what that size brings on (settle).
// A window already at the size asked for is left as it is. The failure says
// the size the window has.
::testing::AssertionResult setWindowSize(QWidget& window, const WindowSize& size);

// Waits (up to kUiWaitMs) until the screen shows the shown top-level
// `widget` as it is now: the pixels where its client area stands equal its
// own rendering. A window manager applies a new size later than Qt, so a
// picture taken before shows a frame of an older size.
::testing::AssertionResult showsOnScreen(QWidget& widget);

}  // namespace mivor::test
