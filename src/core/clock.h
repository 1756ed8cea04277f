#pragma once

// The source of the current time, injectable wherever time decides an outcome,
// and the local-time conversions (day keys, log file names) that honour TZ.

#include "core/utc_time.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace mivor::core {

// Gives the current instant. Implementations are safe to call on any thread.
class Clock {
public:
    virtual ~Clock() = default;
    virtual UtcMicros now() const = 0;
};

// The system's real-time clock.
class SystemClock final : public Clock {
public:
    UtcMicros now() const override;
};

// A process-wide SystemClock for callers that are given no clock.
const Clock& systemClock();

// The local date and time of an instant (localtime_r, so TZ is honoured).
CivilDateTime localCivil(UtcMicros instant);

// The instant of a local date and time (mktime). Fields out of range are
// normalised the way mktime does it.
UtcMicros fromLocalCivil(const CivilDateTime& civil);

// Local midnight at the start of the instant's local date.
UtcMicros localMidnight(UtcMicros instant);

// The local days met so far, each as its key ("YYYYMMDD", as localDayKey
// writes it) and its instants [start, end) in UTC, so that a pass over many
// answers converts each distinct day once: mktime, which the day's bounds
// need, reads the time-zone file again on every call. A day whose local
// midnights do not bracket the instant met (a zone whose clocks jump over
// midnight) is not kept and is converted every time.
//
// The bounds hold for the zone they were computed in: a holder that lives
// across other work calls followZoneChanges before each stretch of use. One
// thread at a time.
class LocalDayCache {
public:
    // The key of the instant's local day.
    std::string dayKey(UtcMicros instant);

    // The instant's local day as its days since 1970-01-01 (the number of
    // dayKey's key, core/period_keys.h).
    std::int64_t dayNumber(UtcMicros instant);

    // Forgets every day when the local offset at `now` differs from the one
    // seen at the previous call (the zone was changed); the first call only
    // records it. Re-reads the zone (tzset).
    void followZoneChanges(UtcMicros now);

    std::size_t size() const noexcept { return m_days.size(); }

private:
    struct Day {
        UtcMicros end = 0;
        std::int64_t number = 0;
    };
    std::map<UtcMicros, Day> m_days;  // by start
    // The day found last, asked again first: a history's answers come in
    // runs on one day.
    UtcMicros m_lastStart = 0;
    Day m_last;
    std::optional<long> m_offsetSeconds;
};

}  // namespace mivor::core
