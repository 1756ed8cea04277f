#pragma once

// A key held down sends repeats until it is let go. Whatever changes the
// user's data takes only a key's fresh press, so holding the key acts once;
// this tells the repeats from fresh presses.
//
// A press of a key that is still down is a repeat, whether Qt marks it
// (QKeyEvent::isAutoRepeat) or not: a window system may send a held key's
// repeats as presses alone, unmarked. A key counts as down from its press
// until its release, until the keyboard leaves every window of the
// program, or once the window that had its press is hidden (a dialog that
// a Return closed at its press) and no window has opened since: in the
// last two the release goes elsewhere, or nowhere while the window system
// finds the next window to give the keyboard to. A key whose window went
// so is still held while its unmarked presses come no further apart than a
// window system's longest wait before repeating (kRepeatWithinMs); a press
// after a longer pause is a fresh one. A window that opens over
// the one that had the press (a dialog, a list), or in place of it (an
// entry of a list that opens a dialog), lets no key go: the key's repeats
// and its release come to that window.
//
// On X11 Qt often fails to mark a repeat: the server sends each one as a
// release and a press of the same instant, and Qt marks the pair only when
// the press has already arrived as it reads the release (under load, or
// with a fast repeat rate, it has not). Such an unmarked press still comes
// within a millisecond of the release of the same key before it, which no
// hand can do: it counts as a repeat too. Interface thread.

#include <QEvent>

#include <cstdint>
#include <optional>
#include <vector>

namespace mivor::ui {

// Return and Enter, the keys that submit a line edit's text.
bool isSubmitKey(int key);
// Space, Select, Return and Enter, the keys that press a focused button.
bool isButtonPressKey(int key);

// Which keys are down, and which key events are the repeats of held keys,
// among the key events of the whole program. Pure value type.
class HeldKeyRepeats {
public:
    // How close to a release of the same key an unmarked press comes when
    // the window system sent the two as one repeat.
    static constexpr std::uint64_t kSameInstantMs = 1;
    // The longest a held key waits before its first repeat, and between
    // repeats; desktops wait 500 to 660 ms.
    static constexpr std::uint64_t kRepeatWithinMs = 1000;

    // Which window a key event came to: any value that tells the program's
    // windows apart; 0 for none known.
    using Window = std::uintptr_t;

    // Takes the next key event, in the order delivered, and answers whether
    // it is a held key's repeat: a press or release Qt marked as one, a
    // press of `key` while it is down, or a press of `key` within
    // kSameInstantMs of the release of `key` taken just before it.
    // `timestamp` is the window system's, in milliseconds; 0 (a key made up
    // by a program) never matches a release. An unmarked release lets the
    // key go; a marked one (a repeat's) keeps it down. A fresh press notes
    // `window` as the one that had it; the key's repeats keep that one,
    // wherever they come.
    bool isRepeat(QEvent::Type type, int key, bool markedRepeat, std::uint64_t timestamp, Window window = 0);
    // No window of the program has the keyboard any more: every key counts
    // as let go, as its release goes elsewhere.
    void keyboardLeft();
    // `window` was hidden or closed: the keys whose press it had count as
    // let go, as their releases can no longer come to it, unless a window
    // opens (windowShown) before the key's next press.
    void windowHidden(Window window);
    // A window of the program opened: it takes the keys whose window was
    // hidden, and their repeats.
    void windowShown();

private:
    struct Release {
        int key;
        std::uint64_t timestamp;
    };
    struct Down {
        int key;
        // The window that had the key's fresh press.
        Window window;
        // That window was hidden, and no window has opened since.
        bool orphaned = false;
        // The window system's time of its last press, fresh or repeated.
        std::uint64_t pressedAt = 0;
    };
    // The key event taken last, when it was a release.
    std::optional<Release> m_lastRelease;
    // The keys pressed and not let go since, in the order pressed.
    std::vector<Down> m_down;
};

}  // namespace mivor::ui
