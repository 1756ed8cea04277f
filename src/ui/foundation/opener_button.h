#pragma once

// Which buttons the keyboard comes back to when what they opened over their
// screen closes. A button whose press only opens something (a dialog, a
// question that asks before anything changes) is marked so: Space or Enter
// on it again only opens it again, so the focus goes back to it and the
// next Tab goes on from it. Any other button might change data at one
// press, and the screen's anchor takes the focus from it instead
// (NavigateOnKeys). A mark rather than a guess from what a press did: a
// button that changes data and then shows a dialog about it looks the same
// from outside. Interface thread only.

class QAbstractButton;
class QWidget;

namespace mivor::ui {

// Marks `button` as one whose press only opens something and changes no
// data by itself.
void markOpensOnly(QAbstractButton& button);

// Whether `widget` is a button marked by markOpensOnly.
bool opensOnly(const QWidget* widget);

}  // namespace mivor::ui
