#pragma once

// The one mark of a widget that is no button but acts on a click the
// program handles itself (a list row's card, a picker's face, the period
// field): every such tap handler marks its widget here, so the keyboard's
// reach can be checked against every widget a click works, and a new one
// cannot be left out of it unseen. A marked widget is a Tab stop on which
// Space and Return do what its tap does (isTapKey). Interface thread only.

class QKeyEvent;
class QWidget;

namespace mivor::ui {

// Marks `widget` as one whose click the program handles (or, with `taps`
// false, as one that no longer has a tap).
void markTapTarget(QWidget& widget, bool taps = true);

// Whether `widget` is marked as a tap target.
bool isTapTarget(const QWidget& widget);

// Whether `key` is one of a tap's keys: a key that presses a focused button
// (Space, Select, Return, keypad Enter) with no modifier but the keypad's,
// fresh or held. A widget that must also swallow a held key's repeats asks
// this, and decides for itself which press acts.
bool isTapKeyStroke(const QKeyEvent& key);

// Whether `key` does what a marked widget's tap does: a fresh press of one of
// a tap's keys. A key Qt marks as held gives no second tap.
bool isTapKey(const QKeyEvent& key);

}  // namespace mivor::ui
