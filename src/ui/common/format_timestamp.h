#pragma once

// Text forms of a point in time, always in local time (TZ honoured through
// localtime_r), with fixed-width digits: "2024-03-05 07:08", optionally with
// seconds or a relative day word. Interface thread or any other: these are
// pure apart from reading the clock they are given.

#include "core/clock.h"
#include "core/utc_time.h"

#include <QString>

#include <cstdint>

namespace mivor::ui {

// The decimal digits of value left-padded with "0" to width; a longer number
// is kept whole. A negative value keeps its "-" in front of the padded digits.
QString padNumber(std::int64_t value, int width = 2);

// "YYYY-MM-DD HH:MM", or "YYYY-MM-DD HH:MM:SS" with seconds. With relativeDay
// a time on today's, yesterday's or tomorrow's local date (today taken from
// clock) reads "YYYY-MM-DD (today) HH:MM" and so on; other dates get no word.
// Days are counted on the calendar, so a 23- or 25-hour day counts as one.
QString formatTimestamp(core::UtcMicros time, bool relativeDay = false, bool seconds = false,
                        const core::Clock& clock = core::systemClock());

// A point in time only as precise as intervalHours asks: with seconds below
// 1 h, to the minute below 24 h, rounded to the hour ("YYYY-MM-DD HH:00",
// minute 30 and later rounding up, rolling over into the next day, month or
// year) below 730.485 h (a month), the date below 8765.82 h (a year), and
// "YYYY-MM" otherwise, also when intervalHours is NaN.
QString formatAnswerTimestamp(core::UtcMicros time, double intervalHours);

}  // namespace mivor::ui
