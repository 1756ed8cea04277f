#pragma once

// The period keys of the statistics tables: local calendar days ("YYYYMMDD")
// for the daily rows, UTC calendar months ("YYYYMM") for the monthly rows and
// the synchronised records. The year is written in decimal, zero-filled to at
// least four digits, so a year above 9999 gives a key that the statistics
// storage refuses. Pure apart from reading TZ (localtime_r); any thread.

#include "core/utc_time.h"

#include <string>

namespace mivor::core {

// The instant's local calendar day, e.g. "20250301".
std::string localDayKey(UtcMicros instant);

// The instant's local calendar month, e.g. "202503".
std::string localMonthKey(UtcMicros instant);

// The instant's UTC calendar month, e.g. "202502".
std::string utcMonthKey(UtcMicros instant);

}  // namespace mivor::core
