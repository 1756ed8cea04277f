#pragma once

// The interface's monotonic clock in tests: it stands still until the test
// moves it. The review panel takes a grade only for a cue shown for
// RepeatReviewPanel::kCueReadTime on this clock, so a test that presses a
// grading button or Return in the typed-answer field first calls
// readCue() (the user has looked at the cue), and a test of a quick
// second press moves the clock by less.

#include "ui/common/monotonic_clock.h"
#include "ui/repeat/review_panel.h"

#include <chrono>

namespace mivor::test {

class ManualMonotonicClock final : public ui::MonotonicClock {
public:
    std::chrono::milliseconds now() const override { return m_now; }

    void set(std::chrono::milliseconds instant) { m_now = instant; }
    void advance(std::chrono::milliseconds by) { m_now += by; }

    // Moves on by the time a new cue must be shown before a press grades it.
    void readCue() { advance(ui::RepeatReviewPanel::kCueReadTime); }

private:
    // Far from zero, as a steady clock is.
    std::chrono::milliseconds m_now{1'000'000};
};

}  // namespace mivor::test
