#pragma once

// A widget whose own look says nothing about the keyboard's focus (a list
// drawn by hand, a scroll area standing for its rows) gets a ring over its
// edge while it has the focus: two pixels in the palette's highlight
// colour, read at each paint, so the ring follows a change of theme. Like
// the style's own focus frames it shows once the keyboard has moved the
// focus in that window, not after a click alone. The ring lies on top of
// the widget's children and lets every press through. Interface thread
// only.

class QWidget;

namespace mivor::ui {

// Draws the ring on `widget` whenever it has the focus, for as long as the
// widget lives.
void showFocusRing(QWidget& widget);

}  // namespace mivor::ui
