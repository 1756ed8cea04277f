#pragma once

// The period keys of the statistics tables: local calendar days ("YYYYMMDD")
// for the daily rows, UTC calendar months ("YYYYMM") for the monthly rows and
// the synchronised records. The year is written in decimal, zero-filled to at
// least four digits, so a year above 9999 gives a key that the statistics
// storage refuses. Pure apart from reading TZ (localtime_r); any thread.

#include "core/utc_time.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mivor::core {

// The instant's local calendar day, e.g. "20250301".
std::string localDayKey(UtcMicros instant);

// The instant's local calendar month, e.g. "202503".
std::string localMonthKey(UtcMicros instant);

// The instant's UTC calendar month, e.g. "202502".
std::string utcMonthKey(UtcMicros instant);

// --- Periods as numbers -----------------------------------------------------
// For passes over many answers, which compare periods far more often than
// they write them: a month as year * 12 + month - 1, a day as its days since
// 1970-01-01 (daysFromCivil). Equal numbers have equal keys; for years 0 to
// 9999 numbers order as their keys do.

// The instant's UTC calendar month as a number.
std::int64_t utcMonthNumber(UtcMicros instant);

// The key of a month number, as utcMonthKey writes it.
std::string monthKeyOfNumber(std::int64_t month);

// The key of a day number, as localDayKey writes it.
std::string dayKeyOfNumber(std::int64_t day);

// --- Arithmetic on keys -----------------------------------------------------
// Each takes a well-formed key (a four-digit year, months 01-12, days 01-31)
// and throws ArgumentError "Invalid month format, expected YYYYMM: <m>" or
// "Invalid day format, expected YYYYMMDD: <d>" for any other text.

// The month before `month`; January gives December of the year before,
// except that the first month of year 0, "000001", maps to itself.
std::string prevMonth(std::string_view month);

// `month` followed by the two-digit number of its last day (leap years
// included), e.g. "20240229" for "202402".
std::string lastDayOfMonth(std::string_view month);

// The number of `day`.
std::int64_t dayNumberOfKey(std::string_view day);

// Local midnight at the start of `day` (the first instant of the day when a
// time-zone change skips midnight).
UtcMicros dayStartLocal(std::string_view day);

// 00:00 UTC on the first day of `month`.
UtcMicros monthStartUtc(std::string_view month);

}  // namespace mivor::core
