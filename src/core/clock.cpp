/*
 * Reads the system clock in microseconds since the epoch and converts instants to and from local
 * civil time through localtime_r and mktime, so the TZ setting decides every local answer.
 * LocalDayCache builds on these: dayNumber checks the last day it found, then a map of days keyed
 * by their UTC start, and converts only when neither holds the instant; followZoneChanges empties
 * both when the local offset moves.
 */
#include "core/clock.h"

#include "core/period_keys.h"

#include <chrono>
#include <ctime>
#include <iterator>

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
    // Division truncates toward zero, so an instant of -1 gives seconds 0 and micros -1; the
    // adjustment below turns that into seconds -1 and micros 999999, keeping micros in [0,
    // 1000000).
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
    // -1 lets mktime decide whether daylight saving applies to that local time instead of assuming
    // either.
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

std::string LocalDayCache::dayKey(UtcMicros instant) {
    return dayKeyOfNumber(dayNumber(instant));
}

std::int64_t LocalDayCache::dayNumber(UtcMicros instant) {
    // The default m_last has start 0 and end 0, so no instant matches it before the first day is
    // stored.
    if (instant >= m_lastStart && instant < m_last.end) {
        return m_last.number;
    }
    // upper_bound finds the first day starting after the instant; the day before it is the only
    // stored one that can contain it.
    auto next = m_days.upper_bound(instant);
    if (next != m_days.begin()) {
        const auto day = std::prev(next);
        if (instant < day->second.end) {
            m_lastStart = day->first;
            m_last = day->second;
            return day->second.number;
        }
    }
    CivilDateTime civil = localCivil(instant);
    const std::int64_t number = daysFromCivil(civil.year, civil.month, civil.day);
    civil.hour = 0;
    civil.minute = 0;
    civil.second = 0;
    civil.microsecond = 0;
    const UtcMicros start = fromLocalCivil(civil);
    ++civil.day;  // normalised by mktime
    const UtcMicros end = fromLocalCivil(civil);
    if (instant >= start && instant < end) {
        m_days.insert_or_assign(start, Day{end, number});
        m_lastStart = start;
        m_last = Day{end, number};
    }
    return number;
}

void LocalDayCache::followZoneChanges(UtcMicros now) {
    tzset();
    const std::time_t t = static_cast<std::time_t>(now / kMicrosPerSecond);
    std::tm tm{};
    localtime_r(&t, &tm);
    const long offset = tm.tm_gmtoff;
    if (m_offsetSeconds && *m_offsetSeconds != offset) {
        m_days.clear();
        m_lastStart = 0;
        m_last = Day{};
    }
    m_offsetSeconds = offset;
}

}  // namespace mivor::core
