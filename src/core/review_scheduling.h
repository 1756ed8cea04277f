#pragma once

// The review model: after the newest correct answer the next review is
// 2^(streak / 1.06^mistakes) minutes away, and a wrong newest answer makes the
// phrase due at once. These pure functions are safe on any thread; their
// results are stored and compared, so each keeps a fixed evaluation order.

#include "core/answer_history.h"
#include "core/utc_time.h"

#include <cstdint>
#include <vector>

namespace mivor::core {

// Turns interval minutes into hours (the base interval is one minute).
inline constexpr double kMinutesToHours = 0.016666666666666666;
inline constexpr double kExponentBase = 2.0;
// Divides the streak once per mistake ever made.
inline constexpr double kPenaltyFactor = 1.06;
// The largest age an answer history can store.
inline constexpr double kIntervalCapDays = 65504.0;
inline constexpr double kDayMicros = 8.64e10;
inline constexpr double kHourMicros = 3.6e9;
// The interval at which a phrase counts as fully learned.
inline constexpr double kLearnedPhraseSaturationMinutes = 87658.2;
// One interval minute as a fraction of the saturation interval.
inline constexpr double kLpqMultiplier = 1.1407945862452114e-05;

// base^exponent, with exponents 0, 1, 2, 3 and 0.5 computed as 1, base,
// base × base, base × base × base and sqrt(base); glibc's pow rounds
// differently there (pow(1.06, 3) is 1.1910160000000001, this gives
// 1.1910160000000003), and schedules depend on the last bit.
double schedulingPow(double base, double exponent);

// The next review time after a history (oldest first): fallback for an empty
// history, the newest answer's time when it is wrong, otherwise the newest
// answer's time plus the interval, capped at 65504 days; a sum past the
// int64 limit gives the limit.
UtcMicros computeNextRepeatAt(const std::vector<Answer>& answers, UtcMicros fallback);

// The learned phrase quantity in [0, 1]: 0 without a streak, exactly 1 once
// the interval reaches the saturation interval, else the interval as a
// fraction of it.
double computePhraseLpq(int streak, int mistakes);

// How many reviews of a phrase fall within horizonHours after now, assuming
// every future answer is correct; 0 when its first review (the schedule, or
// postponeRepeatTill when later) comes after the horizon. Instants and the
// horizon's end near the int64 limits saturate there instead of overflowing.
std::int64_t predictMinReps(UtcMicros createdAt, const std::vector<Answer>& answers, UtcMicros now,
                            UtcMicros postponeRepeatTill, double horizonHours);

}  // namespace mivor::core
