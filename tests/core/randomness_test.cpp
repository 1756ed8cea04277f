/*
 * Checks that unitIntervalFromBits maps a 64-bit word into [0, 1) by keeping its top 53 bits, and
 * that DefaultRandomness draws spread over that interval with each thread seeded on its own.
 */
#include "core/randomness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <thread>

namespace mivor::core {
namespace {

// Only bits 11 to 63 count, scaled by 2^-53: 2^11 is the smallest input giving 2^-53, one less
// gives 0, and all ones gives 1 - 2^-53, never 1.
TEST(UnitIntervalTest, MapsTheTop53BitsBelowOne) {
    EXPECT_EQ(unitIntervalFromBits(0), 0.0);
    EXPECT_EQ(unitIntervalFromBits(std::uint64_t{1} << 11), std::ldexp(1.0, -53));
    EXPECT_EQ(unitIntervalFromBits((std::uint64_t{1} << 11) - 1), 0.0);
    EXPECT_EQ(unitIntervalFromBits(std::uint64_t{1} << 63), 0.5);
    const double largest = unitIntervalFromBits(std::numeric_limits<std::uint64_t>::max());
    EXPECT_LT(largest, 1.0);
    EXPECT_EQ(largest, 1.0 - std::ldexp(1.0, -53));
}

// Ten thousand distinct draws with a mean within 0.05 of 0.5.
TEST(DefaultRandomnessTest, DrawsSpreadOverTheHalfOpenInterval) {
    DefaultRandomness randomness;
    double sum = 0;
    std::set<double> distinct;
    constexpr int kDraws = 10'000;
    for (int i = 0; i < kDraws; ++i) {
        const double value = randomness.nextDouble();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        sum += value;
        distinct.insert(value);
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kDraws));
    EXPECT_NEAR(sum / kDraws, 0.5, 0.05);
}

TEST(DefaultRandomnessTest, EachThreadIsSeededOnItsOwn) {
    // Equal seeds would give equal first draws on two fresh threads.
    double first = -1;
    double second = -1;
    std::thread([&first] { first = DefaultRandomness().nextDouble(); }).join();
    std::thread([&second] { second = DefaultRandomness().nextDouble(); }).join();
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace mivor::core
