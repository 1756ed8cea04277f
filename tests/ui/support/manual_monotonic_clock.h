#pragma once

// The interface's monotonic clock in tests: it stands still until the test
// moves it. The review panel takes a grade, and the practice panel an
// "I forgot", only for what has been shown kReadingTime on this clock, so a
// test that presses first calls readCue() or readCards() (the user has
// looked at it), and a test of a quick second press moves the clock by less.

#include "ui/common/monotonic_clock.h"
#include "ui/common/reading_time.h"

#include <chrono>

namespace mivor::test {

class ManualMonotonicClock final : public ui::MonotonicClock {
public:
    std::chrono::milliseconds now() const override { return m_now; }

    void set(std::chrono::milliseconds instant) { m_now = instant; }
    void advance(std::chrono::milliseconds by) { m_now += by; }

    // Moves on by the time a new cue must be shown before a press grades it.
    void readCue() { advance(ui::kReadingTime); }
    // Moves on by the time a practice draw's cards must be shown before
    // "I forgot" records.
    void readCards() { advance(ui::kReadingTime); }

private:
    // Far from zero, as a steady clock is.
    std::chrono::milliseconds m_now{1'000'000};
};

}  // namespace mivor::test
