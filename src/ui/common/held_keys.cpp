#include "ui/common/held_keys.h"

#include <QKeyEvent>

#include <algorithm>
#include <initializer_list>

namespace mivor::ui {
namespace {

bool isRepeatOf(const QEvent& event, std::initializer_list<int> keys) {
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) {
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(event);
    return key.isAutoRepeat() && std::find(keys.begin(), keys.end(), key.key()) != keys.end();
}

}  // namespace

bool isRepeatedSubmitKey(const QEvent& event) {
    return isRepeatOf(event, {Qt::Key_Return, Qt::Key_Enter});
}

bool isRepeatedButtonKey(const QEvent& event) {
    return isRepeatOf(event, {Qt::Key_Space, Qt::Key_Select, Qt::Key_Return, Qt::Key_Enter});
}

}  // namespace mivor::ui
