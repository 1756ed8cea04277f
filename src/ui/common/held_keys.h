#pragma once

// A key held down sends auto-repeated presses (and, on some window systems,
// releases between them) until it is let go. Whatever changes the user's
// data takes only a key's fresh press, so holding the key acts once; these
// tell the repeats to drop from the rest. Interface thread.

class QEvent;

namespace mivor::ui {

// Whether `event` is an auto-repeated press or release of Return or Enter,
// the keys that submit a line edit's text.
bool isRepeatedSubmitKey(const QEvent& event);

// Whether `event` is an auto-repeated press or release of a key that
// presses a focused button: Space, Select, Return or Enter.
bool isRepeatedButtonKey(const QEvent& event);

}  // namespace mivor::ui
