#pragma once

// Where top-level windows stand as the user sees them (shownGeometry of
// window_manager.h: on X11 read from the X server itself, since Qt's own
// copy follows the window manager's answers late and keeps a frame it
// measured once).
// And whether the window system has caught up with what the program asked:
// the condition tests wait for after a resize, a maximise or a dialog's
// placement, instead of waiting a fixed time. Interface thread only.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

class QWidget;

namespace mivor::test {

struct WindowPlace {
    // The client area, in global coordinates.
    QRect client;
    // The frame around it, title bar included; the client area when the
    // window has no frame.
    QRect frame;
};

// Where `window` (a shown top-level widget) stands.
WindowPlace windowPlace(const QWidget& window);

// Whether the window system has the client area where Qt has it: no
// geometry request of Qt's is still on its way and Qt has heard every change
// the window manager made. Always true off X11.
bool windowSystemAgrees(const QWidget& window);

// Returns once Qt has handled every event the X server sent before the
// call (a marker the server sends back to `window` has come through Qt's
// event handling), waiting at most `boundMs`; false when it did not come.
// True at once off X11.
bool handledEverythingSent(const QWidget& window, int boundMs);

// Waits, at most `boundMs`, until the window system has caught up with the
// program for `windows` (top-level widgets, the main window first) and
// `also` holds: each shown and exposed, a dialog above the first framed
// where a window manager runs, each where Qt has it, and nothing moving
// between two round trips to the server (the program's reactions to the
// last answers ran in between). Without an X server only `also` and the
// exposure count. False when the bound passed first.
bool waitForWindowSystem(const std::vector<const QWidget*>& windows, const std::function<bool()>& also,
                         int boundMs);

// Moves `window` by `by` as a user dragging it by its title bar does: not
// through the widget but on the window system's side, which then tells Qt
// (on X11 a configure request from outside the program, which the window
// manager carries out; elsewhere through the platform window).
void moveFromOutside(QWidget& window, QPoint by);

// Moves `window`'s client area to `client` (global coordinates) the same
// way: what a window manager does when it puts a window back.
void moveFromOutsideTo(QWidget& window, QPoint client);

// Resizes `window`'s client area to `size` the same way, as a user dragging
// the window manager's frame does.
void resizeFromOutside(QWidget& window, QSize size);

// Makes `window` take the screen's free area as a user's maximise does: the
// window manager's maximise where one runs (or the platform's own), else,
// on a bare X server that has none, the free area set directly.
void maximise(QWidget& window);

}  // namespace mivor::test
