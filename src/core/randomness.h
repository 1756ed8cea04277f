#pragma once

// Chance as an injectable dependency, so tests can fix the sequence.

#include <cstdint>

namespace mivor::core {

// A source of reals uniformly distributed in [0, 1).
class Randomness {
public:
    virtual ~Randomness() = default;
    virtual double nextDouble() = 0;
};

// Draws from one pseudo-random generator per thread (64-bit Mersenne
// Twister), created at the thread's first draw and seeded from the system's
// random source. Not cryptographically secure. Instances hold no state, so
// any number may be made; each thread must make its own draws.
class DefaultRandomness final : public Randomness {
public:
    // Throws PlainException when the first draw of a thread cannot seed.
    double nextDouble() override;
};

// A 64-bit draw as a real in [0, 1): its top 53 bits times 2^-53, so every
// result is exact and the largest draw gives 1 - 2^-53, never 1.
double unitIntervalFromBits(std::uint64_t draw);

}  // namespace mivor::core
