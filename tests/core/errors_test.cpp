/*
 * Checks the error types' text and two helpers beside them. A table of throwing lambdas drives one
 * parameterized test that catches each throw as Error and compares what(), which carries a kind
 * prefix, with message(), which stays bare. Separate tests pin formatClockDuration, failureText
 * and roundHalfAwayFromZero on edge values.
 */
#include "core/errors.h"

#include "core/numeric.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace mivor::core {
namespace {

// One row per error kind: name labels the generated test, raise throws, text is the expected
// what() and message the expected message().
struct TextCase {
    const char* name;
    std::function<void()> raise;
    const char* text;
    const char* message;
    friend void PrintTo(const TextCase& row, std::ostream* os) { *os << row.name; }
};

class ErrorTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ErrorTextTest, RendersItsKindAndKeepsTheMessageApart) {
    try {
        GetParam().raise();
        // Reached only if raise returns without throwing; a thrown type outside Error escapes the
        // catch and fails the test.
        FAIL() << "nothing thrown";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), GetParam().text);
        EXPECT_EQ(error.message(), GetParam().message);
    }
}

// The timeout row passes 30'000'000 and expects 0:00:30.000000, so the duration is read in
// microseconds.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ErrorTextTest,
    testing::Values(
        TextCase{"plain", [] { throw PlainException("m"); }, "Exception: m", "m"},
        TextCase{"state", [] { throw StateError("m"); }, "Bad state: m", "m"},
        TextCase{"argument", [] { throw ArgumentError("m"); }, "Invalid argument(s): m", "m"},
        TextCase{"namedArgument", [] { throw ArgumentError("m", "blob"); },
                 "Invalid argument(s) (blob): m", "m"},
        TextCase{"format", [] { throw FormatException("m"); }, "FormatException: m", "m"},
        TextCase{"timeout", [] { throw TimeoutException(30'000'000, "m"); },
                 "TimeoutException after 0:00:30.000000: m", "m"}),
    [](const testing::TestParamInfo<TextCase>& row) { return std::string(row.param.name); });

TEST(ClockDurationTest, WritesUnpaddedHoursAndSixDigitsOfMicroseconds) {
    // 3'723'000'001 microseconds is 3723 s plus 1 microsecond: 1 h, 2 min, 3 s and .000001.
    EXPECT_EQ(formatClockDuration(3'723'000'001), "1:02:03.000001");
    EXPECT_EQ(formatClockDuration(0), "0:00:00.000000");
    EXPECT_EQ(formatClockDuration(20'000), "0:00:00.020000");
    EXPECT_EQ(formatClockDuration(-1'500'000), "-0:00:01.500000");
    EXPECT_EQ(formatClockDuration(360'000'000'000), "100:00:00.000000");
    // The int64 minimum has no positive counterpart, so this pins that its magnitude still prints
    // in full.
    EXPECT_EQ(formatClockDuration(std::numeric_limits<std::int64_t>::min()),
              "-2562047788:00:54.775808");
}

TEST(FailureTextTest, GivesTheKindPrefixedTextOrTheFallback) {
    EXPECT_EQ(failureText(std::make_exception_ptr(PlainException("boom"))), "Exception: boom");
    // A standard exception outside the Error family yields its bare what(); a non-exception value
    // yields the fallback, which defaults to Unknown error.
    EXPECT_EQ(failureText(std::make_exception_ptr(std::runtime_error("raw"))), "raw");
    EXPECT_EQ(failureText(std::make_exception_ptr(42)), "Unknown error");
    EXPECT_EQ(failureText(std::make_exception_ptr(42), "n/a"), "n/a");
}

TEST(RoundingTest, RoundsHalfAwayFromZero) {
    // The largest double below 0.5; adding 0.5 to it rounds to 1.0 in double arithmetic, so a
    // floor(x + 0.5) approach would give 1 here.
    EXPECT_EQ(roundHalfAwayFromZero(0.49999999999999994), 0);
    EXPECT_EQ(roundHalfAwayFromZero(2.5), 3);
    EXPECT_EQ(roundHalfAwayFromZero(-2.5), -3);
    EXPECT_EQ(roundHalfAwayFromZero(-0.4), 0);
}

}  // namespace
}  // namespace mivor::core
