#pragma once

// Time that only moves forward, for how long something has lasted on the
// interface thread (a cue on screen before a press), behind a seam so that
// tests set it instead of waiting.

#include <chrono>

namespace mivor::ui {

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    // Since a fixed start of the clock's own; never goes back.
    virtual std::chrono::milliseconds now() const = 0;
};

// The process-wide clock over std::chrono::steady_clock.
const MonotonicClock& systemMonotonicClock();

}  // namespace mivor::ui
