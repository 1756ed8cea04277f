/*
 * Tests timestamp formatting in Europe/Berlin time, set for each test by ScopedTimeZone. It covers
 * padNumber's zero padding and formatTimestamp's local date and clock, with optional seconds and
 * optional today, yesterday and tomorrow labels taken from an injected clock. It also covers
 * formatAnswerTimestamp, which picks a coarser precision as the interval grows. Times are built
 * from Berlin civil times, so they depend on the zone active when they are made.
 */
#include "ui/common/format_timestamp.h"

#include "ui/common/scoped_time_zone.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// Converts in whatever zone is current, so the result is Berlin time only under a ScopedTimeZone
// for Europe/Berlin.
core::UtcMicros berlin(int year, int month, int day, int hour, int minute, int second = 0) {
    return core::fromLocalCivil(core::CivilDateTime{year, month, day, hour, minute, second, 0});
}

class FormatTimestampTest : public testing::Test {
protected:
    test::ScopedTimeZone m_zone{"Europe/Berlin"};
};

TEST(PadNumberTest, PadsToWidthAndKeepsLongerNumbers) {
    EXPECT_EQ(padNumber(5), "05");
    EXPECT_EQ(padNumber(987, 4), "0987");
    EXPECT_EQ(padNumber(12345, 4), "12345");
    EXPECT_EQ(padNumber(0), "00");
}

TEST_F(FormatTimestampTest, WritesLocalDateAndClock) {
    const core::UtcMicros time = berlin(2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(formatTimestamp(time), "2024-03-05 07:08");
    EXPECT_EQ(formatTimestamp(time, false, true), "2024-03-05 07:08:09");
    // A year below 1000 is padded to four digits.
    EXPECT_EQ(formatTimestamp(berlin(987, 6, 1, 12, 0)), "0987-06-01 12:00");
}

TEST_F(FormatTimestampTest, NamesTodayYesterdayAndTomorrowOnly) {
    test::FakeClock clock(berlin(2024, 3, 5, 12, 0));
    EXPECT_EQ(formatTimestamp(berlin(2024, 3, 5, 7, 8, 9), true, false, clock),
              "2024-03-05 (today) 07:08");
    EXPECT_EQ(formatTimestamp(berlin(2024, 3, 4, 23, 59), true, false, clock),
              "2024-03-04 (yesterday) 23:59");
    EXPECT_EQ(formatTimestamp(berlin(2024, 3, 6, 0, 0), true, true, clock),
              "2024-03-06 (tomorrow) 00:00:00");
    // Two days before or after gets no name.
    EXPECT_EQ(formatTimestamp(berlin(2024, 3, 3, 12, 0), true, false, clock), "2024-03-03 12:00");
    EXPECT_EQ(formatTimestamp(berlin(2024, 3, 7, 12, 0), true, false, clock), "2024-03-07 12:00");
}

// 2024-03-31 had 23 hours in Berlin: the midnights around it are less than a
// full day apart, and the day before must still read "yesterday".
TEST_F(FormatTimestampTest, CountsCalendarDaysAcrossDaylightSavingChanges) {
    test::FakeClock springClock(berlin(2024, 4, 1, 10, 0));
    // Midnight of 31 March and midnight of 1 April are only 23 hours apart, so dividing the gap by
    // 24 hours would give zero days; counting calendar dates gives one.
    EXPECT_EQ(formatTimestamp(berlin(2024, 3, 31, 10, 0), true, false, springClock),
              "2024-03-31 (yesterday) 10:00");
    test::FakeClock autumnClock(berlin(2024, 10, 26, 10, 0));
    // 27 October has 25 hours, so 23:30 that day lies 24.5 hours after its midnight, yet it is
    // still the 27th and reads "tomorrow".
    EXPECT_EQ(formatTimestamp(berlin(2024, 10, 27, 23, 30), true, false, autumnClock),
              "2024-10-27 (tomorrow) 23:30");
}

struct AnswerTimestampRow {
    const char* name;
    core::UtcMicros time;
    double intervalHours;
    const char* expected;

    friend void PrintTo(const AnswerTimestampRow& row, std::ostream* os) { *os << row.name; }
};

class FormatAnswerTimestampTest : public testing::TestWithParam<AnswerTimestampRow> {
protected:
    test::ScopedTimeZone m_zone{"Europe/Berlin"};
};

TEST_P(FormatAnswerTimestampTest, ChoosesPrecisionFromTheInterval) {
    EXPECT_EQ(formatAnswerTimestamp(GetParam().time, GetParam().intervalHours).toStdString(),
              GetParam().expected);
}

// The rows' local times are made under the zone the test runs in.
std::vector<AnswerTimestampRow> answerTimestampRows() {
    // The zone is set here because the rows are built when the suite is instantiated, before any
    // fixture's zone exists.
    test::ScopedTimeZone zone("Europe/Berlin");
    const core::UtcMicros t = berlin(2024, 3, 5, 7, 8, 9);
    // Intervals under one hour keep seconds, and from one hour the clock shows minutes. From 24
    // hours it rounds to the hour, so 07:30 becomes 08:00 and 23:45 on 31 December becomes 00:00
    // of the new year. From 730.485 hours only the date shows, and from 8765.82 hours, which is
    // 365.2425 days, year and month; NaN also gives year and month.
    return {
        {"HalfHourWithSeconds", t, 0.5, "2024-03-05 07:08:09"},
        {"JustBelowOneHour", t, 0.999, "2024-03-05 07:08:09"},
        {"OneHourToTheMinute", t, 1, "2024-03-05 07:08"},
        {"FiveHours", t, 5, "2024-03-05 07:08"},
        {"OneDayToTheHour", t, 24, "2024-03-05 07:00"},
        {"HundredHours", t, 100, "2024-03-05 07:00"},
        {"HalfPastRoundsUp", berlin(2024, 3, 5, 7, 30), 100, "2024-03-05 08:00"},
        {"RollsOverIntoNewYear", berlin(2024, 12, 31, 23, 45), 100, "2025-01-01 00:00"},
        {"OneMonthIsDateOnly", t, 730.485, "2024-03-05"},
        {"ThousandHours", t, 1000, "2024-03-05"},
        {"OneYearIsYearAndMonth", t, 8765.82, "2024-03"},
        {"TenThousandHours", t, 10000, "2024-03"},
        {"NotANumber", t, std::nan(""), "2024-03"},
    };
}

INSTANTIATE_TEST_SUITE_P(Cutoffs, FormatAnswerTimestampTest, testing::ValuesIn(answerTimestampRows()),
                         [](const testing::TestParamInfo<AnswerTimestampRow>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace mivor::ui
