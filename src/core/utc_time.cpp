/*
 * Converts between signed microsecond instants and proleptic Gregorian civil dates and times, and
 * formats the result. utcCivil uses floorDiv to split an instant into whole days and a
 * non-negative remainder, and civilFromDays turns those days into a date. fromUtcCivil goes the
 * other way through daysFromCivil.
 */
#include "core/utc_time.h"

#include <fmt/format.h>

namespace mivor::core {

namespace {

// Rounds the quotient towards negative infinity, where C++ division truncates: floorDiv(-1, 400)
// is -1, not 0. b must not be zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

}  // namespace

// Howard Hinnant's days_from_civil / civil_from_days.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // Years are counted from March, so January and February belong to the previous year and the
    // leap day falls at the end of a year.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(year, 400);
    const std::int64_t yoe = year - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilDateTime civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = floorDiv(days, 146097);
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    CivilDateTime civil;
    civil.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    civil.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    civil.year = yoe + era * 400 + (civil.month <= 2 ? 1 : 0);
    return civil;
}

CivilDateTime utcCivil(UtcMicros instant) {
    // Floor division keeps rest in 0..kMicrosPerDay-1. Instant -1 gives day -1 (1969-12-31) and a
    // rest of kMicrosPerDay-1, which is 23:59:59.999999.
    const std::int64_t days = floorDiv(instant, kMicrosPerDay);
    std::int64_t rest = instant - days * kMicrosPerDay;
    CivilDateTime civil = civilFromDays(days);
    civil.hour = static_cast<int>(rest / kMicrosPerHour);
    rest %= kMicrosPerHour;
    civil.minute = static_cast<int>(rest / kMicrosPerMinute);
    rest %= kMicrosPerMinute;
    civil.second = static_cast<int>(rest / kMicrosPerSecond);
    civil.microsecond = static_cast<int>(rest % kMicrosPerSecond);
    return civil;
}

UtcMicros fromUtcCivil(const CivilDateTime& civil) {
    return daysFromCivil(civil.year, civil.month, civil.day) * kMicrosPerDay +
           civil.hour * kMicrosPerHour + civil.minute * kMicrosPerMinute +
           civil.second * kMicrosPerSecond + civil.microsecond;
}

std::string formatCivil(const CivilDateTime& civil, char separator) {
    std::string text = fmt::format("{:04}-{:02}-{:02}{}{:02}:{:02}:{:02}.{:03}", civil.year,
                                   civil.month, civil.day, separator, civil.hour, civil.minute,
                                   civil.second, civil.microsecond / 1000);
    // Milliseconds are always printed. 1 500 µs gives ".001" followed by "500", while 1 000 µs
    // gives ".001" alone.
    if (civil.microsecond % 1000 != 0) {
        text += fmt::format("{:03}", civil.microsecond % 1000);
    }
    return text;
}

std::string formatUtcInstant(UtcMicros instant) { return formatCivil(utcCivil(instant), ' ') + "Z"; }

}  // namespace mivor::core
