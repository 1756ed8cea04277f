/*
 * Implements the shared statistics arithmetic: study seconds from answer time gaps, one phrase's
 * per-period contributions, and the running monthly learned-phrase-quantity chain.
 * computePhraseContributions walks the answers once, carrying the streak and mistake counts and
 * calling computeSessionDurationDelta for each answer.
 */
#include "application/stats/stats_computations.h"

#include "core/review_scheduling.h"

namespace mivor::app {

namespace {

// Milliseconds rounded toward negative infinity, then seconds with the
// fraction dropped (toward zero): the rule the stored statistics follow.
std::int64_t wholeSeconds(core::UtcMicros instant) {
    // Example: −1500 µs gives −1 by truncation with remainder −500, so millis becomes −2 (the
    // floor); −2 / 1000 then truncates to 0 seconds.
    std::int64_t millis = instant / 1000;
    if (instant % 1000 < 0) {
        --millis;
    }
    return millis / 1000;
}

}  // namespace

std::int64_t computeSessionDurationDelta(core::UtcMicros answeredAt,
                                         std::optional<core::UtcMicros> previous) {
    if (!previous) {
        return kFirstAnswerSeconds;
    }
    const std::int64_t gap = wholeSeconds(answeredAt) - wholeSeconds(*previous);
    if (gap < 0 || gap > kMaxCountedGapSeconds) {
        return kFirstAnswerSeconds;
    }
    return gap;
}

ContributionsMap computePhraseContributions(const std::vector<core::Answer>& answers,
                                            PeriodKeyFunction keyOf) {
    ContributionsMap result;
    std::optional<std::string> currentKey;
    double boundaryQuantity = 0.0;
    std::optional<core::UtcMicros> previousTime;
    int streak = 0;
    int mistakes = 0;
    for (const core::Answer& answer : answers) {
        std::string key = keyOf(answer.timestamp);
        // A key change closes the previous period. Its lpqDelta gets the quantity at this
        // boundary, computed before the current answer is counted, minus the quantity at the
        // previous boundary. A key seen again later accumulates into its existing entry.
        if (currentKey != key) {
            if (currentKey) {
                const double quantity = core::computePhraseLpq(streak, mistakes);
                result[*currentKey].lpqDelta += quantity - boundaryQuantity;
                boundaryQuantity = quantity;
            }
            currentKey = key;
        }
        PeriodContribution& entry = result[key];
        entry.nAnswers += 1;
        if (answer.correct) {
            entry.nCorrectAnswers += 1;
        }
        entry.durationSeconds += computeSessionDurationDelta(answer.timestamp, previousTime);
        previousTime = answer.timestamp;
        if (answer.correct) {
            ++streak;
        } else {
            ++mistakes;
            streak = 0;
        }
    }
    // Closes the last period. With no answers, currentKey stays empty and the result is empty.
    // Example: final quantity 3.0 with boundary 1.0 adds 2.0.
    if (currentKey) {
        result[*currentKey].lpqDelta += core::computePhraseLpq(streak, mistakes) - boundaryQuantity;
    }
    return result;
}

std::map<std::string, LpqChainEntry> computeMonthlyLpqChain(
    const std::vector<db::EphemeralMonthlyStat>& rows) {
    std::map<std::string, LpqChainEntry> chain;
    double running = 0.0;
    for (const db::EphemeralMonthlyStat& row : rows) {
        const double lpqIn = running;
        running += row.learnedPhraseQuantity;
        // Example: rows of 2.0 then 3.0 give {0, 2} and {2, 5}; lpqIn is the total before the row.
        chain[row.month] = LpqChainEntry{lpqIn, running};
    }
    return chain;
}

}  // namespace mivor::app
