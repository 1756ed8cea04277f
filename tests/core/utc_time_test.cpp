/*
 * Checks the UTC helpers: how microsecond instants are formatted, that converting to civil fields
 * and back returns the same instant, and how short years are padded.
 */
#include "core/utc_time.h"

#include <gtest/gtest.h>

namespace mivor::core {
namespace {

TEST(UtcTimeTest, FormatsInstantsWithMillisecondsAndOptionalMicroseconds) {
    // 2025-05-03T14:07:09Z
    const UtcMicros base = 1'746'281'229'000'000;
    // Whole milliseconds print three fraction digits. A nonzero microsecond part widens the
    // fraction to six, as the next line shows.
    EXPECT_EQ(formatUtcInstant(base + 123'000), "2025-05-03 14:07:09.123Z");
    EXPECT_EQ(formatUtcInstant(base + 123'456), "2025-05-03 14:07:09.123456Z");
    // One microsecond before the epoch floors into the previous second and day rather than
    // truncating toward zero.
    EXPECT_EQ(formatUtcInstant(-1), "1969-12-31 23:59:59.999999Z");
    EXPECT_EQ(formatUtcInstant(0), "1970-01-01 00:00:00.000Z");
}

TEST(UtcTimeTest, CivilConversionRoundTripsAcrossTheEpochAndLeapDays) {
    // The instants cover negatives below and across a day boundary, a leap day, the first instant
    // of year 1 and a far-future instant.
    for (const UtcMicros instant :
         {UtcMicros{0}, UtcMicros{-1}, UtcMicros{-86'400'000'001}, UtcMicros{951'782'400'000'000},
          UtcMicros{-62'135'596'800'000'000}, UtcMicros{253'402'300'799'999'999}}) {
        EXPECT_EQ(fromUtcCivil(utcCivil(instant)), instant) << instant;
    }
    const CivilDateTime leap = utcCivil(951'782'400'000'000);  // 2000-02-29
    EXPECT_EQ(leap.year, 2000);
    EXPECT_EQ(leap.month, 2);
    EXPECT_EQ(leap.day, 29);
    EXPECT_EQ(utcCivil(-62'135'596'800'000'000).year, 1);
}

TEST(UtcTimeTest, PadsShortYearsToFourDigits) {
    CivilDateTime civil;
    civil.year = 987;
    // Unset fields give January 1 at midnight. The second argument is the character placed between
    // date and time.
    EXPECT_EQ(formatCivil(civil, 'T'), "0987-01-01T00:00:00.000");
}

}  // namespace
}  // namespace mivor::core
