#pragma once

#include "core/randomness.h"

#include <atomic>

namespace mivor::test {

// Draws the same value every time until a test sets another, and counts the
// draws, so a test can also show that nothing was drawn.
class FixedRandomness final : public core::Randomness {
public:
    explicit FixedRandomness(double value = 0.5) : m_value(value) {}

    double nextDouble() override {
        m_draws.fetch_add(1);
        return m_value.load();
    }

    void set(double value) { m_value.store(value); }
    int draws() const { return m_draws.load(); }

private:
    std::atomic<double> m_value;
    std::atomic<int> m_draws{0};
};

}  // namespace mivor::test
