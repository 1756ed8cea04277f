#include "core/period_keys.h"

#include "core/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace mivor::core {
namespace {

// Two hours ahead of UTC all year.
class PeriodKeysTest : public testing::Test {
protected:
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) {
            m_savedZone = zone;
        }
        setenv("TZ", "EET-2", 1);
        tzset();
    }

    void TearDown() override {
        if (m_savedZone) {
            setenv("TZ", m_savedZone->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> m_savedZone;
};

TEST_F(PeriodKeysTest, LocalKeysFollowTheZoneAndUtcMonthDoesNot) {
    // 00:30 local on 1 March 2025 is 22:30 UTC on 28 February.
    const UtcMicros instant = fromLocalCivil(CivilDateTime{2025, 3, 1, 0, 30, 0, 0});
    EXPECT_EQ(instant, fromUtcCivil(CivilDateTime{2025, 2, 28, 22, 30, 0, 0}));
    EXPECT_EQ(localDayKey(instant), "20250301");
    EXPECT_EQ(localMonthKey(instant), "202503");
    EXPECT_EQ(utcMonthKey(instant), "202502");
}

TEST_F(PeriodKeysTest, YearIsZeroFilledToFourDigitsAndNeverCut) {
    const UtcMicros year987 = fromUtcCivil(CivilDateTime{987, 6, 15, 12, 0, 0, 0});
    EXPECT_EQ(utcMonthKey(year987), "098706");
    EXPECT_EQ(localMonthKey(year987), "098706");
    EXPECT_EQ(localDayKey(year987), "09870615");
    // A fifth digit makes a key the statistics storage refuses.
    const UtcMicros year10000 = fromUtcCivil(CivilDateTime{10000, 1, 1, 12, 0, 0, 0});
    EXPECT_EQ(utcMonthKey(year10000), "1000001");
    EXPECT_EQ(localDayKey(year10000), "100000101");
}

// A period's number gives back the key written from the instant, at month
// and year starts, before 1970, in year 0 and before, and past year 9999;
// neighbouring months are neighbouring numbers.
TEST_F(PeriodKeysTest, PeriodNumbersGiveTheKeysOfTheirInstants) {
    const CivilDateTime instants[] = {
        {2025, 1, 1, 0, 0, 0, 0},     {2024, 12, 31, 23, 59, 59, 999'999},
        {2024, 2, 29, 22, 30, 0, 0},  {1969, 12, 31, 23, 59, 59, 999'999},
        {1970, 1, 1, 0, 0, 0, 0},     {0, 1, 1, 0, 0, 0, 0},
        {-1, 12, 31, 23, 0, 0, 0},    {987, 6, 15, 12, 0, 0, 0},
        {9999, 12, 31, 22, 30, 0, 0}, {10000, 1, 1, 12, 0, 0, 0}};
    LocalDayCache cache;
    cache.followZoneChanges(0);
    for (const CivilDateTime& civil : instants) {
        const UtcMicros instant = fromUtcCivil(civil);
        SCOPED_TRACE(utcMonthKey(instant) + " " + localDayKey(instant));
        EXPECT_EQ(monthKeyOfNumber(utcMonthNumber(instant)), utcMonthKey(instant));
        EXPECT_EQ(dayKeyOfNumber(cache.dayNumber(instant)), localDayKey(instant));
    }
    EXPECT_EQ(utcMonthNumber(fromUtcCivil({2024, 12, 31, 23, 59, 59, 999'999})) + 1,
              utcMonthNumber(fromUtcCivil({2025, 1, 1, 0, 0, 0, 0})));
    EXPECT_EQ(dayNumberOfKey("20250301") - 1, dayNumberOfKey("20250228"));
    EXPECT_EQ(dayKeyOfNumber(dayNumberOfKey("00010101")), "00010101");
}

// The cache gives localDayKey's key for every instant, across daylight-saving
// changes (one of them at midnight, so that day's midnight does not exist),
// converting each day it keeps once, and follows a change of zone.
TEST_F(PeriodKeysTest, LocalDayCacheAgreesWithLocalDayKeyAcrossDstAndZoneChanges) {
    constexpr UtcMicros kStep = 37 * kMicrosPerMinute;
    struct Span {
        const char* zone;
        UtcMicros from;
    };
    const Span spans[] = {
        // Clocks go forward at 02:00 on 9 March and back on 2 November 2025.
        {"EST5EDT,M3.2.0,M11.1.0", fromUtcCivil(CivilDateTime{2025, 3, 6, 0, 0, 0, 0})},
        {"EST5EDT,M3.2.0,M11.1.0", fromUtcCivil(CivilDateTime{2025, 10, 30, 0, 0, 0, 0})},
        // Clocks go forward at midnight on 2 November 2025.
        {"<-03>3<-02>,M11.1.0/0,M2.3.0/0", fromUtcCivil(CivilDateTime{2025, 10, 30, 0, 0, 0, 0})},
        {"EET-2", fromUtcCivil(CivilDateTime{2025, 3, 6, 0, 0, 0, 0})}};
    for (const Span& span : spans) {
        setenv("TZ", span.zone, 1);
        LocalDayCache cache;
        cache.followZoneChanges(span.from);
        for (int pass = 0; pass < 2; ++pass) {
            for (UtcMicros t = span.from; t < span.from + 6 * kMicrosPerDay; t += kStep) {
                ASSERT_EQ(cache.dayKey(t), localDayKey(t)) << span.zone << " at " << t;
            }
        }
        EXPECT_GE(cache.size(), 5u) << span.zone;
        EXPECT_LE(cache.size(), 7u) << span.zone;
    }

    // Filled in one zone, then the zone changes.
    setenv("TZ", "EET-2", 1);
    const UtcMicros evening = fromUtcCivil(CivilDateTime{2025, 3, 1, 23, 0, 0, 0});
    LocalDayCache cache;
    cache.followZoneChanges(evening);
    EXPECT_EQ(cache.dayKey(evening), "20250302");
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    cache.followZoneChanges(evening);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.dayKey(evening), "20250301");
    // The same offset again keeps what the cache holds.
    cache.followZoneChanges(evening);
    EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace mivor::core
