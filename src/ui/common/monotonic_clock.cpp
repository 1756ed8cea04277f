/*
 * Supplies the process-wide monotonic clock: one SteadyMonotonicClock, built on the first call and
 * then reused, which reports steady_clock's time since its epoch cut down to whole milliseconds.
 */
#include "ui/common/monotonic_clock.h"

namespace mivor::ui {
namespace {

class SteadyMonotonicClock final : public MonotonicClock {
public:
    std::chrono::milliseconds now() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

}  // namespace

const MonotonicClock& systemMonotonicClock() {
    static const SteadyMonotonicClock clock;
    return clock;
}

}  // namespace mivor::ui
