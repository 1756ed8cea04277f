#pragma once

// A control that waits for its own work looks disabled but stays enabled:
// a disabled widget hands the keyboard focus on, and the next key would
// land on whatever follows it. While greyed it is no Tab stop (Tab and
// Shift+Tab pass it by) yet keeps the focus it holds; its owner ignores its
// presses meanwhile. The app style draws a greyed push button as it draws
// a disabled one. Interface thread only.

class QWidget;

namespace mivor::ui {

void setGreyed(QWidget& control, bool greyed);
bool isGreyed(const QWidget& control);

}  // namespace mivor::ui
