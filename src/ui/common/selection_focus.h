#pragma once

// Where the keyboard goes as a screen's first row is selected. The text
// field that had it lets go, so typing no longer goes into it. A control of
// a card (its menu button, whose "Select" started the selection by key)
// hands it to that card instead: the card stays the keyboard's place in the
// list, Space on it toggles the row as a tap does, and the next Tab goes on
// from there rather than from the top of the window. Interface thread only.

class QWidget;

namespace mivor::ui {

// Applies that rule to the focus of `screen`'s window, when it lies inside
// `screen`; the window need not be active (a menu closing hands it back
// later).
void settleFocusForSelection(QWidget& screen);

}  // namespace mivor::ui
