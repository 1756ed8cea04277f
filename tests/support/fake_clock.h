#pragma once

#include "core/clock.h"

#include <atomic>

namespace mivor::test {

// A clock that stands still until a test moves it.
class FakeClock final : public core::Clock {
public:
    explicit FakeClock(core::UtcMicros start = 0) : m_now(start) {}

    core::UtcMicros now() const override { return m_now.load(); }
    void set(core::UtcMicros instant) { m_now.store(instant); }
    void advance(std::int64_t micros) { m_now.fetch_add(micros); }

private:
    std::atomic<core::UtcMicros> m_now;
};

}  // namespace mivor::test
