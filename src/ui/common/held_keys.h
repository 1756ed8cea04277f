#pragma once

// A key held down sends repeats until it is let go. Whatever changes the
// user's data takes only a key's fresh press, so holding the key acts once;
// this tells the repeats from fresh presses.
//
// Qt marks a repeat (QKeyEvent::isAutoRepeat), but on X11 it often fails
// to: the server sends each repeat as a release and a press of the same
// instant, and Qt marks the pair only when the press has already arrived as
// it reads the release (under load, or with a fast repeat rate, it has
// not). Such an unmarked press still comes within a millisecond of the
// release of the same key before it, which no hand can do: it counts as a
// repeat too. Interface thread.

#include <QEvent>

#include <cstdint>
#include <optional>

namespace mivor::ui {

// Return and Enter, the keys that submit a line edit's text.
bool isSubmitKey(int key);
// Space, Select, Return and Enter, the keys that press a focused button.
bool isButtonPressKey(int key);

// The repeats of held keys among the key events one group of widgets gets.
// Pure value type.
class HeldKeyRepeats {
public:
    // How close to a release of the same key an unmarked press comes when
    // the window system sent the two as one repeat.
    static constexpr std::uint64_t kSameInstantMs = 1;

    // Takes the next key event, in the order delivered, and answers whether
    // it is a held key's repeat: a press or release Qt marked as one, or a
    // press of `key` within kSameInstantMs of the release of `key` taken
    // just before it. `timestamp` is the window system's, in milliseconds;
    // 0 (a key made up by a program) never matches a release.
    bool isRepeat(QEvent::Type type, int key, bool markedRepeat, std::uint64_t timestamp);
    // The same for a delivered event; any other event is no repeat and
    // changes nothing.
    bool isRepeat(const QEvent& event);
    // Whether the delivered `event` is a held key's repeat of a key that
    // makes its receiver act: Return or Enter for a line edit (`toField`),
    // Space, Select, Return or Enter for a button. Such a repeat is dropped,
    // so that holding the key acts once.
    bool isActingRepeat(const QEvent& event, bool toField);

private:
    struct Release {
        int key;
        std::uint64_t timestamp;
    };
    // The key event taken last, when it was a release.
    std::optional<Release> m_lastRelease;
};

}  // namespace mivor::ui
