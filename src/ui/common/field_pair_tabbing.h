#pragma once

// Tab from the first of two text fields goes to the second, Shift+Tab from
// the second back to the first, whatever the buttons between them in the
// focus chain. For a form's event filter on both fields. Interface thread.

class QEvent;
class QObject;
class QWidget;

namespace mivor::ui {

// True when the event was a tab between the pair and the focus moved.
bool tabWithinFieldPair(QObject* watched, QEvent* event, QWidget* first, QWidget* second);

}  // namespace mivor::ui
