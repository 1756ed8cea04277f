/*
 * Turns an answer history into review times and learning measures. answerHistoryStats supplies the
 * mistake count and the current streak, and each function takes 2^(streak / 1.06^mistakes) minutes
 * through schedulingPow. predictMinReps then extends that schedule as a geometric series of
 * growing intervals.
 */
#include "core/review_scheduling.h"

// Every expression below keeps the order in which the stored schedules were
// computed: reordering a product or a division changes the last bit, and with
// it the microsecond a phrase becomes due.

#include "core/numeric.h"

#include <algorithm>
#include <cmath>

namespace mivor::core {

double schedulingPow(double base, double exponent) {
    if (exponent == 0.0) {
        return 1.0;
    }
    if (exponent == 1.0) {
        return base;
    }
    if (exponent == 2.0) {
        return base * base;
    }
    if (exponent == 3.0) {
        return base * base * base;
    }
    if (exponent == 0.5) {
        return std::sqrt(base);
    }
    return std::pow(base, exponent);
}

UtcMicros computeNextRepeatAt(const std::vector<Answer>& answers, UtcMicros fallback) {
    const AnswerHistoryStats stats = answerHistoryStats(answers);
    // With neither a streak nor a mistake there is nothing to schedule from, so the caller's
    // fallback stands.
    if (stats.nCorrectSinceLastMistake == 0 && stats.nMistakes == 0) {
        return fallback;
    }
    const UtcMicros last = answers.back().timestamp;
    if (stats.nCorrectSinceLastMistake == 0) {
        return last;
    }
    const double b = schedulingPow(kPenaltyFactor, stats.nMistakes);
    // Example: streak 3 with no mistakes gives b = 1, c = 3 and 8 minutes, which is 8 ×
    // kMinutesToHours / 24 ≈ 0.00556 days, or 480,000,000 microseconds.
    const double c = stats.nCorrectSinceLastMistake / b;
    const double minutes = schedulingPow(kExponentBase, c);
    const double days = std::clamp(minutes * kMinutesToHours / 24, 0.0, kIntervalCapDays);
    return saturatingAdd(last, roundHalfAwayFromZero(days * kDayMicros));
}

double computePhraseLpq(int streak, int mistakes) {
    if (streak == 0) {
        return 0.0;
    }
    const double f = schedulingPow(kPenaltyFactor, mistakes);
    // Tests 2^(streak / f) ≥ the saturation minutes without taking the power; with no mistakes the
    // threshold is a streak of about 16.42.
    if (streak >= (f * std::log(kLearnedPhraseSaturationMinutes)) / std::log(2.0)) {
        return 1.0;
    }
    return schedulingPow(kExponentBase, streak / f) * kLpqMultiplier;
}

std::int64_t predictMinReps(UtcMicros createdAt, const std::vector<Answer>& answers, UtcMicros now,
                            UtcMicros postponeRepeatTill, double horizonHours) {
    UtcMicros due = computeNextRepeatAt(answers, createdAt);
    if (postponeRepeatTill > due) {
        due = postponeRepeatTill;
    }
    const UtcMicros end =
        saturatingAdd(now, roundHalfAwayFromZeroSaturated(horizonHours * kHourMicros));
    if (due > end) {
        return 0;
    }
    const AnswerHistoryStats stats = answerHistoryStats(answers);
    // Each further correct answer multiplies the interval by d.
    const double d =
        schedulingPow(kExponentBase, 1 / schedulingPow(kPenaltyFactor, stats.nMistakes));
    // Hours until the review after the next one, without the cap.
    const double f = (schedulingPow(d, stats.nCorrectSinceLastMistake) * kMinutesToHours) * d;
    const UtcMicros start = due > now ? due : now;
    const double g = static_cast<double>(saturatingSubtract(end, start)) / kHourMicros;
    if (f > g) {
        return 1;
    }
    const double h = std::log(d);
    // If d rounds to 1, h is 0 and the division below would fail.
    if (h == 0.0) {
        return 1;
    }
    // The intervals after the first review are f, f·d, f·d², …; k of them fit while f(d^k − 1)/(d
    // − 1) ≤ g, and the +1 counts the first review.
    return static_cast<std::int64_t>(std::floor(std::log(g * (d - 1) / f + 1) / h + 1));
}

}  // namespace mivor::core
