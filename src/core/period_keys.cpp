/*
 * Converts between instants, calendar dates, day and month numbers and the text keys, leaving the
 * calendar and time-zone work to the clock helpers. The private parsers check a key's length,
 * digits and field ranges and throw ArgumentError before any arithmetic, so every public function
 * taking a key either rejects it whole or works on valid fields.
 */
#include "core/period_keys.h"

#include "core/clock.h"

#include "core/errors.h"

#include <fmt/format.h>

#include <cstdint>

namespace mivor::core {

namespace {

struct YearMonth {
    std::int64_t year = 0;
    int month = 0;
};

bool allDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Needs at least two characters; each caller checks length and digits before calling it.
int twoDigits(std::string_view text) {
    return (text[0] - '0') * 10 + (text[1] - '0');
}

YearMonth parseMonthKey(std::string_view month) {
    // The checks short-circuit, so the month digits are read only once the text is six digits
    // long.
    if (month.size() != 6 || !allDigits(month) || twoDigits(month.substr(4)) < 1 ||
        twoDigits(month.substr(4)) > 12) {
        throw ArgumentError("Invalid month format, expected YYYYMM: " + std::string(month));
    }
    // The year comes from two pairs: "2025" gives 20 * 100 + 25.
    return {twoDigits(month.substr(0, 2)) * 100 + twoDigits(month.substr(2, 2)),
            twoDigits(month.substr(4))};
}

CivilDateTime parseDayKey(std::string_view day) {
    // Both checks throw the same error text, so it is built in one place.
    const auto invalid = [day] {
        return ArgumentError("Invalid day format, expected YYYYMMDD: " + std::string(day));
    };
    if (day.size() != 8 || !allDigits(day)) {
        throw invalid();
    }
    CivilDateTime civil;
    civil.year = twoDigits(day.substr(0, 2)) * 100 + twoDigits(day.substr(2, 2));
    civil.month = twoDigits(day.substr(4, 2));
    civil.day = twoDigits(day.substr(6, 2));
    if (civil.month < 1 || civil.month > 12 || civil.day < 1 || civil.day > 31) {
        throw invalid();
    }
    return civil;
}

}  // namespace

std::string localDayKey(UtcMicros instant) {
    const CivilDateTime civil = localCivil(instant);
    return fmt::format("{:04}{:02}{:02}", civil.year, civil.month, civil.day);
}

std::string localMonthKey(UtcMicros instant) {
    const CivilDateTime civil = localCivil(instant);
    return fmt::format("{:04}{:02}", civil.year, civil.month);
}

std::string utcMonthKey(UtcMicros instant) {
    const CivilDateTime civil = utcCivil(instant);
    return fmt::format("{:04}{:02}", civil.year, civil.month);
}

std::int64_t utcMonthNumber(UtcMicros instant) {
    std::int64_t days = instant / kMicrosPerDay;
    // Division truncates toward zero, which would put a negative instant inside a day on the
    // following day; stepping back gives the floor. One microsecond before 1970 gives day -1,
    // 1969-12-31.
    if (instant % kMicrosPerDay < 0) {
        --days;
    }
    const CivilDateTime civil = civilFromDays(days);
    // March 2025 gives 2025 * 12 + 2 = 24302.
    return civil.year * 12 + (civil.month - 1);
}

std::string monthKeyOfNumber(std::int64_t month) {
    std::int64_t year = month / 12;
    std::int64_t index = month % 12;
    // The same floor as for days: month -1 gives year -1 and index 11, December.
    if (index < 0) {
        index += 12;
        --year;
    }
    return fmt::format("{:04}{:02}", year, index + 1);
}

std::string dayKeyOfNumber(std::int64_t day) {
    const CivilDateTime civil = civilFromDays(day);
    return fmt::format("{:04}{:02}{:02}", civil.year, civil.month, civil.day);
}

std::string prevMonth(std::string_view month) {
    const YearMonth key = parseMonthKey(month);
    if (key.month > 1) {
        return fmt::format("{:04}{:02}", key.year, key.month - 1);
    }
    // January of year 0 maps to itself instead of giving a negative year.
    if (key.year == 0) {
        return "000001";
    }
    return fmt::format("{:04}12", key.year - 1);
}

std::string lastDayOfMonth(std::string_view month) {
    const YearMonth key = parseMonthKey(month);
    // The last day is the month's length in days, from the distance to the next month's first day:
    // "202402" gives 29.
    const std::int64_t first = daysFromCivil(key.year, key.month, 1);
    const std::int64_t next = key.month == 12 ? daysFromCivil(key.year + 1, 1, 1)
                                              : daysFromCivil(key.year, key.month + 1, 1);
    // The month's own text is kept and only the day is appended.
    return fmt::format("{}{:02}", month, next - first);
}

std::int64_t dayNumberOfKey(std::string_view day) {
    const CivilDateTime civil = parseDayKey(day);
    return daysFromCivil(civil.year, civil.month, civil.day);
}

UtcMicros dayStartLocal(std::string_view day) {
    return fromLocalCivil(parseDayKey(day));
}

UtcMicros monthStartUtc(std::string_view month) {
    const YearMonth key = parseMonthKey(month);
    CivilDateTime civil;
    civil.year = key.year;
    civil.month = key.month;
    return fromUtcCivil(civil);
}

}  // namespace mivor::core
