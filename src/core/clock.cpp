#include "core/clock.h"

#include <chrono>
#include <ctime>

namespace mivor::core {

UtcMicros SystemClock::now() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

CivilDateTime localCivil(UtcMicros instant) {
    std::int64_t seconds = instant / kMicrosPerSecond;
    std::int64_t micros = instant % kMicrosPerSecond;
    if (micros < 0) {
        micros += kMicrosPerSecond;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return CivilDateTime{tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday,
                         tm.tm_hour,          tm.tm_min,     tm.tm_sec,
                         static_cast<int>(micros)};
}

UtcMicros fromLocalCivil(const CivilDateTime& civil) {
    std::tm tm{};
    tm.tm_year = static_cast<int>(civil.year - 1900);
    tm.tm_mon = civil.month - 1;
    tm.tm_mday = civil.day;
    tm.tm_hour = civil.hour;
    tm.tm_min = civil.minute;
    tm.tm_sec = civil.second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    return static_cast<std::int64_t>(t) * kMicrosPerSecond + civil.microsecond;
}

UtcMicros localMidnight(UtcMicros instant) {
    CivilDateTime civil = localCivil(instant);
    civil.hour = 0;
    civil.minute = 0;
    civil.second = 0;
    civil.microsecond = 0;
    return fromLocalCivil(civil);
}

}  // namespace mivor::core
