/*
 * Keeps the keys that are down and the last release, and judges each key event in delivery order.
 * The watch's reports of hidden and shown windows set or clear a key's orphaned mark, and the
 * keyboard leaving drops every key.
 */
#include "ui/common/held_keys.h"

#include <Qt>

#include <algorithm>

namespace mivor::ui {

bool isSubmitKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool isButtonPressKey(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Select || isSubmitKey(key);
}

bool HeldKeyRepeats::isRepeat(QEvent::Type type, int key, bool markedRepeat, std::uint64_t timestamp,
                              Window window) {
    // Copied before this event overwrites or resets it, so a press can still be compared with the
    // release just before it.
    const std::optional<Release> before = m_lastRelease;
    auto down = std::find_if(m_down.begin(), m_down.end(), [key](const Down& held) { return held.key == key; });
    if (down != m_down.end() && down->orphaned && type == QEvent::KeyPress && !markedRepeat &&
        !(timestamp != 0 && down->pressedAt != 0 && timestamp >= down->pressedAt &&
          timestamp - down->pressedAt <= kRepeatWithinMs)) {
        // Its window went at its press and nothing opened: the release
        // went elsewhere, and this press, after a pause no repeat makes,
        // is the next one.
        m_down.erase(down);
        down = m_down.end();
    }
    const bool wasDown = down != m_down.end();
    if (type == QEvent::KeyRelease) {
        m_lastRelease = Release{key, timestamp};
        if (!markedRepeat && wasDown) {
            m_down.erase(down);
        }
        return markedRepeat;
    }
    m_lastRelease.reset();
    if (!wasDown) {
        m_down.push_back(Down{key, window, false, timestamp});
    } else {
        // A repeat refreshes the press time, so an orphaned key's next press is measured from its
        // latest repeat, not its first press.
        down->pressedAt = timestamp;
    }
    if (markedRepeat || wasDown) {
        return true;
    }
    // Example: Space released at 5000 ms, then an unmarked press at 5001 gives 5001 - 5000 = 1 <=
    // kSameInstantMs, a repeat; at 5002 it is a fresh press.
    return timestamp != 0 && before && before->key == key && before->timestamp != 0 &&
           timestamp >= before->timestamp && timestamp - before->timestamp <= kSameInstantMs;
}

void HeldKeyRepeats::keyboardLeft() {
    m_down.clear();
    m_lastRelease.reset();
}

void HeldKeyRepeats::windowHidden(Window window) {
    if (window == 0) {
        return;
    }
    for (Down& held : m_down) {
        if (held.window == window) {
            held.orphaned = true;
        }
    }
}

void HeldKeyRepeats::windowShown() {
    for (Down& held : m_down) {
        held.orphaned = false;
    }
}

}  // namespace mivor::ui
