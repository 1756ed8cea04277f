#pragma once

// Keeping a dialog within the window it stands over: its client area at
// most the main window's client area less the margins its room keeps, its
// frame inside the screen's free area, and, until the user moves it by
// hand, centred frame on frame on the window right below it. The dialog
// route keeps every dialog it opens this way (dialog_route.h).
// Interface thread only.

#include <QMargins>

#include <functional>

class QDialog;
class QWidget;

namespace mivor::ui {

class MonotonicClock;

// How much of the window a dialog may take.
struct DialogRoom {
    // Kept free between the dialog's client area and the edges of the main
    // window's client area.
    QMargins margins;
    // The dialog is as wide as that room allows, rather than as wide as it
    // made itself.
    bool fillsWidth = false;
    // The height its whole content needs at its present width; empty: the
    // height its own code last gave it.
    std::function<int()> wantedHeight;
};

// Gives `dialog` its room; without a call it has the whole client area and
// its own width. Call before the dialog opens.
void setDialogRoom(QDialog* dialog, DialogRoom room);

// Keeps `dialog` within its window from its next showing on, for as long as
// it lives. Calling it again changes nothing.
void keepWithinWindow(QDialog* dialog);

// Tells the time for `dialog`'s fit by `clock` rather than the system's
// (tests set it). Call before the dialog opens; `clock` must outlive the
// dialog.
void setWindowFitClock(QDialog* dialog, const MonotonicClock& clock);

// Sizes `dialog` by the rule before its window is made, as showing it would:
// a window manager may report a window resized just before it maps at the
// size it was made at.
void sizeBeforeShowing(QDialog* dialog);

// The window right below `window`: its parent's top-level window; null for
// a window without a parent.
QWidget* windowOver(const QWidget& window);

}  // namespace mivor::ui
