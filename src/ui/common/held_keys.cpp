#include "ui/common/held_keys.h"

#include <QKeyEvent>

namespace mivor::ui {

bool isSubmitKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool isButtonPressKey(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Select || isSubmitKey(key);
}

bool HeldKeyRepeats::isRepeat(QEvent::Type type, int key, bool markedRepeat,
                              std::uint64_t timestamp) {
    const std::optional<Release> before = m_lastRelease;
    if (type == QEvent::KeyRelease) {
        m_lastRelease = Release{key, timestamp};
        return markedRepeat;
    }
    m_lastRelease.reset();
    if (markedRepeat) {
        return true;
    }
    return timestamp != 0 && before && before->key == key && before->timestamp != 0 &&
           timestamp >= before->timestamp && timestamp - before->timestamp <= kSameInstantMs;
}

bool HeldKeyRepeats::isRepeat(const QEvent& event) {
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) {
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(event);
    return isRepeat(event.type(), key.key(), key.isAutoRepeat(), key.timestamp());
}

bool HeldKeyRepeats::isActingRepeat(const QEvent& event, bool toField) {
    if (!isRepeat(event)) {
        return false;
    }
    const int key = static_cast<const QKeyEvent&>(event).key();
    return toField ? isSubmitKey(key) : isButtonPressKey(key);
}

}  // namespace mivor::ui
