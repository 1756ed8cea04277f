#pragma once

// The source of the current time, injectable wherever time decides an outcome,
// and the local-time conversions (day keys, log file names) that honour TZ.

#include "core/utc_time.h"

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

}  // namespace mivor::core
