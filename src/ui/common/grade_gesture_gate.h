#pragma once

// Whether a press that would record an answer (a grade on the review,
// "I forgot" on practice) starts a new gesture. A double click, however
// slow, and two Returns in a row are one gesture to the user, and only its
// first press may act: the second would answer for the next phrase, which
// the user has not read. Presses are compared with each other by the window
// system's timestamps of their own events (milliseconds on a clock that may
// wrap at 32 bits), never by when the program handles them, so a press that
// waited behind other work is judged by when it was made. The gate is a pure
// value type; any thread.

#include <chrono>
#include <cstdint>
#include <optional>

namespace mivor::ui {

class GradeGestureGate {
public:
    // Whether a grading press whose event carries the timestamp `pressedAt`
    // may grade: false only when it comes less than `doubleClickInterval`
    // after the press that started the last grade. A press without a
    // timestamp (0: a click() or an accessibility action, a key event made
    // up by a program) is never refused, nor is any press after a grade that
    // such a press started. The difference is taken as an unsigned 32-bit
    // one, so a clock that wrapped between the two presses still measures
    // them right, and a press that seems to come before the grading one is
    // not refused.
    bool admits(std::uint64_t pressedAt, std::chrono::milliseconds doubleClickInterval) const;

    // A press whose event carried `pressedAt` started a grade, whether or
    // not the grade is then recorded: later presses are measured from it.
    void graded(std::uint64_t pressedAt);

private:
    // The timestamp of the press that started the last grade, when it had
    // one.
    std::optional<std::uint32_t> m_lastGradePress;
};

// The desktop's double-click interval (QStyleHints), read at each call, so
// that a change in the desktop's settings holds from the next press: the
// interval the gate is asked about. Interface thread only.
std::chrono::milliseconds desktopDoubleClickInterval();

}  // namespace mivor::ui
