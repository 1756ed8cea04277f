#pragma once

// What Return and keypad Enter do in a dialog: on a focused push button
// they press it, as Space does, and on a focused tool button that has a
// menu they open the menu; everywhere else they keep the meaning the
// focused control gives them (a field moves on, confirms or searches, a
// list chooses its entry) and press no button of the dialog.
//
// The button Return presses is the dialog's default, the one the style
// draws as such, and it is the focused push button; while the focus is on
// anything else no button is the default. Qt's own default would let
// Return press a button the focus is not on and mark two buttons at once: a
// button box makes its accept button the default as it shows, a dialog its
// first auto-default button, and an auto-default button stays the default
// once the focus has left it for a field. Interface thread only.

class QDialog;

namespace mivor::ui {

// Keeps `dialog`'s default button on its focused push button from now on,
// and opens a focused tool button's menu at Return. Call as the dialog
// opens; a second call does nothing.
void returnPressesFocusedButton(QDialog* dialog);

}  // namespace mivor::ui
