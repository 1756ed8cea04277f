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
// (reject()) at a press there. Every dialog is kept within the window it
// stands over: at most as tall as that window (or the screen's free area,
// when smaller), wide enough for its title, and centred on the window.
// Interface thread only.

#include <QCoro/QCoroTask>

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

// Shows `dialog` at once under `outside`'s rule and keeps it within its
// window, without waiting for it. The navigator's dialog routes open
// through this.
void openDialogWindow(QDialog* dialog, OutsideClick outside);

}  // namespace mivor::ui
