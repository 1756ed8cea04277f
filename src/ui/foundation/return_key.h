#pragma once

// What Return and keypad Enter do, on screens as in dialogs and pop-ups.
//
// On a focused button that Space presses, one that is not checkable (a push
// button, a tool button, any of the program's own buttons: the round
// grading buttons, "I forgot", the typing toggle, a drawer tile, go-up),
// they do what Space does, from the press to the release: the button goes
// down at the press and clicks at the release, a tool button with a menu
// opens it. A held Return presses it once, as a held Space does. A key that
// Return would otherwise go on from (the history pop-up's list behind an
// entry's swap and split buttons chooses its entry) never sees it.
// Everywhere else Return keeps the meaning its control gives it: a check
// box or a segment, which Space toggles, hands it on to its dialog; a field
// moves on, confirms or searches; a list chooses its entry.
//
// The button Return presses is its window's default, the one the style
// draws as such, and it is the focused push button; while the focus is on
// anything else no button is the default, on a screen as in a dialog. Qt's
// own default would let Return press a button the focus is not on and mark
// two buttons at once: a button box makes its accept button the default as
// it shows, a dialog its first auto-default button, and an auto-default
// button stays the default once the focus has left it for a field. The one
// exception is a dialog whose one way out is a button that only closes it
// ("Got it", "Close"; closesDialogAtReturn): that button is the default
// whenever the focus is on no other button that Return presses, so Return
// closes the dialog from any control that does not take Return itself.
// Interface thread only.

class QPushButton;

namespace mivor::ui {

// Starts the rule for the whole application, owned by it; a second call
// does nothing. The program starts it before its window shows, and every
// dialog opened through openDialogWindow starts it too.
void installReturnKeyRule();

// Marks `button` as the one way out of its dialog, a button that only
// closes it: the dialog's default whenever the focus is on no other button
// that Return presses.
void closesDialogAtReturn(QPushButton& button);

}  // namespace mivor::ui
