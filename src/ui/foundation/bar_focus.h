#pragma once

// Whether the keyboard is a selection bar's to hand on as the bar goes with
// the rows it acted on (a move, a delete, an undo): the focus is on the bar,
// on nothing, outside the screen's window (the bar's dialog still closing),
// or on the screen's anchor (NavigateOnKeys), where the focus of a control
// taken out falls. An action that ends late leaves a focus the user has put
// elsewhere since. Interface thread only.

class QWidget;

namespace mivor::ui {

bool focusGoesWithBar(const QWidget& screen, const QWidget* bar);

}  // namespace mivor::ui
