#pragma once

// Waiting for the window system's answer. On X, a window manager answers a
// window's showing, activation, resize and move later, in its own time, and
// may answer with other sizes than those asked for; a test that checks
// right after asking sees the old state. These helpers read where a window
// is as the display server itself reports it, and wait for a condition on
// that, or on which window has the keyboard, with the tests' usual bound
// (kUiWaitMs); a wait that runs out fails and says what it saw. None waits
// a fixed time.
//
// On the offscreen platform (no display server) the platform's own answer,
// Qt's, is the report: there windows have no frames and every request is
// answered at once, so the same test runs there too.

#include <gtest/gtest.h>

#include <QRect>
#include <QSize>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace mivor::test {

// A top-level window's place on the screen, in screen pixels.
struct ShownGeometry {
    // The window's own area, without the window manager's frame.
    QRect client;
    // With the frame (title bar and borders) a window manager put around
    // it; the client area where no window manager framed it.
    QRect frame;
    // Whether a window manager reparented the window into a frame.
    bool framed = false;
    // Whether it is mapped and all its ancestors too (it can be seen).
    bool viewable = false;
    // Whether it places itself, unmanaged by any window manager (a pop-up
    // menu, a tool tip): it gets no frame.
    bool overrideRedirect = false;
};

// Readable, for failure messages: "client 10,20 300x200, frame ...".
std::string describe(const ShownGeometry& geometry);

// Whether the interface tests run on an X server (Qt's xcb platform).
bool onX();

// Whether a window manager has announced itself on the X server: the root
// window's _NET_SUPPORTING_WM_CHECK names a window that names itself. False
// off X.
bool windowManagerRunning();

// Where `widget`'s top-level window is now, as the X server reports it
// (its position, its size, and the frame window it sits in); off X, as Qt
// reports it. Nothing while it has no native window.
std::optional<ShownGeometry> shownGeometry(const QWidget& widget);

// Waits until `widget`'s top-level window itself has the keyboard: it is the
// application's focus window. QWidget::isActiveWindow() and
// QTest::qWaitForWindowActive() also count a dialog active while the window
// below it (its transient parent) has the keyboard, and until a window has
// it, QApplication::focusWidget() is not the widget focused in it. The
// failure names the window that has the keyboard.
::testing::AssertionResult waitUntilActive(const QWidget& widget);

// Waits until `condition` holds of where `widget`'s top-level window is
// shown (shownGeometry) and Qt has taken in that place too, so the program
// has had its resize and move events: Qt's geometry() is the client area.
// Qt's frameGeometry() is not waited for: it can keep the frameless answer
// it gave before the window manager framed the window (a test compares
// frames as shownGeometry reports them). `what` says what is waited for, in
// the failure, which gives the last report and Qt's view.
::testing::AssertionResult waitForShownGeometry(const QWidget& widget,
                                                const std::function<bool(const ShownGeometry&)>& condition,
                                                const std::string& what);

// Waits until `widget`'s top-level window is shown and settled: viewable,
// framed where a window manager runs (unless it places itself), and Qt
// agrees with the report's client area.
::testing::AssertionResult waitUntilSettled(const QWidget& widget);

// Waits until `widget`'s top-level window has a client area of `size` (the
// answer to a resize the window manager lets stand) and Qt agrees.
::testing::AssertionResult waitForClientSize(const QWidget& widget, QSize size);

}  // namespace mivor::test
