#pragma once

// Where the keyboard goes when a dialog over a dialog closes: back to the
// control of the dialog below through which it was opened, the one that had
// the focus as it opened. Qt gives a window its own last focus again when it
// is activated, but the focus of the dialog below may have moved meanwhile
// (a control that opened it from a menu of its own, which took the focus and
// closed), and then the keyboard lands on a control the user never chose.
//
// It holds whichever way the dialog closes (a button, Escape, a press
// outside, the window's close button): at its hiding, before the code that
// waits for the dialog resumes, so a caller that names another control (a
// field to type in next) sets it after this and wins. Over a screen the
// same holds for a button that only opens something (markOpensOnly); any
// other control there is left to the screen's own rule (NavigateOnKeys),
// whose anchor takes the focus from a button that might change data. Where
// no window manager hands the keyboard on (a bare X server, the offscreen
// platform), the window below takes it back either way. Interface thread
// only.

class QDialog;

namespace mivor::ui {

// Remembers, now, the control with the focus when it is in another dialog
// or is a button of a screen that only opens something, and gives it the
// focus back when `dialog` next hides, if it is still shown and enabled. Call as the dialog opens, at each opening.
void returnFocusOnClose(QDialog* dialog);

}  // namespace mivor::ui
