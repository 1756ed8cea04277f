#pragma once

// Instants are signed 64-bit microseconds since the Unix epoch, UTC. Civil
// conversion uses floor division so instants before 1970 are exact too.

#include <cstdint>
#include <string>

namespace mivor::core {

using UtcMicros = std::int64_t;

inline constexpr std::int64_t kMicrosPerSecond = 1'000'000;
inline constexpr std::int64_t kMicrosPerMinute = 60 * kMicrosPerSecond;
inline constexpr std::int64_t kMicrosPerHour = 60 * kMicrosPerMinute;
inline constexpr std::int64_t kMicrosPerDay = 24 * kMicrosPerHour;

// A calendar date and time of day, in UTC or local time depending on its source.
struct CivilDateTime {
    std::int64_t year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;

    friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t year, int month, int day);
CivilDateTime civilFromDays(std::int64_t days);

CivilDateTime utcCivil(UtcMicros instant);
UtcMicros fromUtcCivil(const CivilDateTime& civil);

// "YYYY-MM-DD" + separator + "HH:MM:SS.mmm", then three more digits only when
// the microsecond part is not zero. The year has at least four digits.
std::string formatCivil(const CivilDateTime& civil, char separator);

// "2025-05-03 14:07:09.123Z": the text form of an instant in answers.
std::string formatUtcInstant(UtcMicros instant);

}  // namespace mivor::core
