#pragma once

// What the keyboard reaches in a window: the chain of Tab stops as a user
// walks it, and whether the control that has the focus shows it. Both work
// on every platform the interface tests run on (offscreen, a bare X server,
// a window manager).

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace mivor::test {

struct FocusStop {
    QPointer<QWidget> widget;
    // The widget's objectName, else its class name: what a failure prints.
    QString name;
    // Whether the widget looks different with the keyboard's focus than
    // without it (a focus frame, a highlight, a text cursor).
    bool shows = false;
};

// Presses Tab (Shift+Tab when `backwards`) on the widget that has the
// focus, the way a user does, until the focus comes back to where it
// started or `limit` presses were made, and returns each stop reached in
// order, the starting one last. When the walk starts on a widget that Tab
// never reaches (a dialog's own first focus, a keyboard anchor), it ends
// when the first stop comes round again, which is then the last one too. A
// press that leaves the focus nowhere ends the walk with a stop whose
// widget is null. The window must have the keyboard (waitUntilActive).
std::vector<FocusStop> tabStops(QWidget* window, bool backwards = false, int limit = 40);

// Whether `widget`, which must have the focus, looks different with it than
// without it: the window is grabbed with the focus there and again with
// the focus taken away, and the widget's area (a few pixels wider, for
// frames drawn around it) is compared. The focus is put back by Tab.
bool showsFocus(QWidget* widget);

// The names of `stops`, for a failure message and for comparing with an
// expected order.
std::vector<QString> stopNames(const std::vector<FocusStop>& stops);

}  // namespace mivor::test
