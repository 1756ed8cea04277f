#pragma once

// Tab and Shift+Tab kept within one part of a window (the drawer while it
// is open, the statistics period card), as within a dialog: its stops, in
// the focus chain's order (their reading order where they are made top to
// bottom), and the step round them. Interface thread only.

#include <vector>

class QWidget;

namespace mivor::ui {

// The Tab stops inside `container`: shown, enabled, taking Tab focus.
std::vector<QWidget*> tabStopsWithin(const QWidget& container);

// Gives the focus to the stop after (or before) the focused one, round
// from the last to the first; from elsewhere, to the first (or last).
// Returns the stop given the focus, or null when there is none.
QWidget* focusRound(const std::vector<QWidget*>& stops, bool next);

}  // namespace mivor::ui
