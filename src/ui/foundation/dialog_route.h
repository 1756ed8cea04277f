#pragma once

// Opening a dialog over a screen, the one way every screen does it: as a
// route of the navigator above the context when there is one (route
// observers hear it open and close, and the page below is not current while
// it is open), else on its own; never in a nested event loop.
//
// Each caller says what a click outside the dialog does. A dialog that
// closes on one is shown without Qt's window modality, since Qt drops the
// presses of a window that a modal one blocks before any filter sees them:
// it blocks the windows below it itself and closes as Cancel or Escape do
// (reject()) at a press there, unless the dialog holds what the user typed
// (keepOpenOnOutsideClickWhile). A dialog that stays open at a click outside
// keeps the keyboard: when the click makes the window below the active one,
// the dialog takes the activation back.
//
// Every dialog opened this way is kept within the window it stands over, at
// every depth (a dialog over a dialog too), through every change of that
// window's size and of its own: its client area at most the main window's
// client area less the margins its room keeps (setDialogRoom), its frame
// inside the screen's free area, and, until the user moves it by hand,
// centred frame on frame on the window right below it. A dialog the user
// moved keeps its place while it stays inside the main window and is moved
// only to stay there. Whatever the window system decides itself (a size or
// place it insists on, or placement on platforms where programs do not
// place windows) stands. In every dialog, as on every screen, Return presses
// the focused button and only that one (installReturnKeyRule).
// Interface thread only.

#include "ui/foundation/window_fit.h"

#include <QCoro/QCoroTask>

#include <functional>

class QDialog;
class QWidget;

namespace mivor::ui {

// What a press outside the dialog, on the window below it, does.
enum class OutsideClick {
    // Nothing: the window below is blocked.
    ignored,
    // Closes the dialog as its Cancel does (QDialog::reject()).
    closes,
};

// Opens `dialog` and completes with its result code when it finishes
// (QDialog::Rejected when it is destroyed first). The caller keeps
// ownership.
QCoro::Task<int> showDialogRoute(QWidget* context, QDialog* dialog, OutsideClick outside);

// A dialog opened with OutsideClick::closes stays open at a click outside
// while `keepsOpen` gives true (it holds text the user typed, which a stray
// click must not throw away). Call before the dialog opens.
void keepOpenOnOutsideClickWhile(QDialog* dialog, std::function<bool()> keepsOpen);

// Shows `dialog` at once under `outside`'s rule and keeps it within its
// window, without waiting for it. The navigator's dialog routes open
// through this.
void openDialogWindow(QDialog* dialog, OutsideClick outside);

}  // namespace mivor::ui
