#include "core/randomness.h"

#include "core/secure_random.h"

#include <array>
#include <cmath>
#include <random>

namespace mivor::core {
namespace {

// Packs the 32 secure bytes little-endian into eight 32-bit words for std::seed_seq.
std::mt19937_64 makeSeededGenerator() {
    std::array<std::uint8_t, 32> bytes{};
    fillSecureRandom(bytes);
    std::array<std::uint32_t, 8> words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<std::uint32_t>(bytes[4 * i]) |
                   static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
                   static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 |
                   static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
    }
    std::seed_seq seed(words.begin(), words.end());
    return std::mt19937_64(seed);
}

}  // namespace

double DefaultRandomness::nextDouble() {
    // Each thread seeds its own generator on its first call, so no locking is needed.
    thread_local std::mt19937_64 generator = makeSeededGenerator();
    return unitIntervalFromBits(generator());
}

double unitIntervalFromBits(std::uint64_t draw) {
    // The top 53 bits scaled by 2^-53 give an exact double in [0, 1 - 2^-53]; all ones give 1 -
    // 2^-53.
    return std::ldexp(static_cast<double>(draw >> 11), -53);
}

}  // namespace mivor::core
