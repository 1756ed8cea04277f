#pragma once

// Qt lays a changed widget's ancestors out one level per turn of the event
// loop, each in the size its own parent gave it before, and paints between
// those turns: a column that grew is painted squeezed into its old height
// until the turn that reaches the enclosing scroll area, which only then
// gives its page the new height. These run those layouts at once, so what
// is painted next is laid out as it will stay. Interface thread only.

class QWidget;

namespace mivor::ui {

// Lays the ancestors of `widget` out now, bottom up to the page of the
// enclosing scroll area, which then sizes the page and sets its range (or up
// to the window when there is none). `widget`'s own layout is left as it is.
void layOutAncestorsNow(QWidget& widget);

// Lays out now every layout in `widget`'s subtree that waits for its turn,
// deepest first and `widget`'s own last (windows inside it, such as menus,
// aside), then its ancestors as layOutAncestorsNow does. A layout with
// nothing new costs only the check.
void layOutNow(QWidget& widget);

}  // namespace mivor::ui
