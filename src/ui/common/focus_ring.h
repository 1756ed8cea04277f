#pragma once

// A widget whose own look says nothing about the keyboard's focus (a list
// drawn by hand, a scroll area standing for its rows, a text view) gets the
// focus mark (common/focus_mark) over its edge, by the mark's one rule. The
// ring lies on top of the widget's children and lets every press through.
// Interface thread only.

class QWidget;

namespace mivor::ui {

// Draws the ring on `widget` whenever it has the focus, for as long as the
// widget lives.
void showFocusRing(QWidget& widget);

}  // namespace mivor::ui
