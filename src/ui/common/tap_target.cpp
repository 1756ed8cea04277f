/*
 * Keeps the mark as a bool property on the widget itself, so any widget can be marked without a
 * subclass.
 */
#include "ui/common/tap_target.h"

#include "ui/common/held_keys.h"

#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

namespace mivor::ui {
namespace {

constexpr const char* kTapTargetProperty = "mivorTapTarget";

}  // namespace

void markTapTarget(QWidget& widget, bool taps) {
    widget.setProperty(kTapTargetProperty, taps);
}

bool isTapTarget(const QWidget& widget) {
    return widget.property(kTapTargetProperty).toBool();
}

bool isTapKeyStroke(const QKeyEvent& key) {
    // Masking out the keypad flag lets keypad Enter count, while any other modifier rejects the
    // key.
    return (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && isButtonPressKey(key.key());
}

bool isTapKey(const QKeyEvent& key) {
    return key.type() == QEvent::KeyPress && !key.isAutoRepeat() && isTapKeyStroke(key);
}

}  // namespace mivor::ui
