/*
 * Compares grading presses by their event timestamps for GradeGestureGate and reads the desktop
 * interval they are measured against.
 */
#include "ui/common/grade_gesture_gate.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace mivor::ui {

bool GradeGestureGate::admits(std::uint64_t pressedAt,
                              std::chrono::milliseconds doubleClickInterval) const {
    if (pressedAt == 0 || !m_lastGradePress) {
        return true;
    }
    // Unsigned arithmetic wraps as the window system's clock does.
    const std::uint32_t since = static_cast<std::uint32_t>(pressedAt) - *m_lastGradePress;
    // A zero or negative interval turns the gate off.
    return doubleClickInterval.count() <= 0 ||
           static_cast<std::int64_t>(since) >= doubleClickInterval.count();
}

void GradeGestureGate::graded(std::uint64_t pressedAt) {
    if (pressedAt == 0) {
        m_lastGradePress.reset();
    } else {
        m_lastGradePress = static_cast<std::uint32_t>(pressedAt);
    }
}

std::chrono::milliseconds desktopDoubleClickInterval() {
    return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

}  // namespace mivor::ui
