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

}  // namespace
}  // namespace mivor::core
