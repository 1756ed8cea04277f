#pragma once

// The pure statistics computations shared by the statistics writer and the
// statistics use cases (rebuild and verification), so that incremental
// updates and recalculation count alike. No state, no input or output; any
// thread; they never fail on any input list.

#include "application/stats/contributions_map.h"
#include "core/answer_history.h"
#include "core/utc_time.h"
#include "database/rows/ephemeral_monthly_stat.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

// Seconds credited to an answer with no usable previous answer.
inline constexpr std::int64_t kFirstAnswerSeconds = 10;
// The longest gap, in whole seconds, still counted as study time.
inline constexpr std::int64_t kMaxCountedGapSeconds = 60;

// A key function: localDayKey or utcMonthKey of core/period_keys.h.
using PeriodKeyFunction = std::string (*)(core::UtcMicros);

// Seconds of study to add for an answer at `answeredAt` after an answer at
// `previous`: the gap in whole seconds (each time floored to milliseconds,
// then truncated to seconds, before subtracting) when it is 0 to 60, else 10.
// No previous answer gives 10; so does a negative gap (an answer time before
// the previous one, from disagreeing clocks), which would otherwise lower
// session times and make the tables refuse the write.
std::int64_t computeSessionDurationDelta(core::UtcMicros answeredAt,
                                         std::optional<core::UtcMicros> previous);

// What a history (in history order) adds to each period, keyed by keyOf of
// each answer's time, in order of first appearance: answers, correct answers,
// seconds (the first answer 10, each further one computeSessionDurationDelta
// after its predecessor) and the learned phrase quantity gained between the
// end of the previous period with answers and the end of this one, so the
// deltas of a history add up to its final quantity. Empty for no answers.
ContributionsMap computePhraseContributions(const std::vector<core::Answer>& answers,
                                            PeriodKeyFunction keyOf);

struct LpqChainEntry {
    double lpqIn = 0.0;
    double lpqOut = 0.0;

    friend bool operator==(const LpqChainEntry&, const LpqChainEntry&) = default;
};

// The running learned phrase quantity over monthly rows given oldest first
// (not sorted here): each month's quantity before and after its own change.
// A month given twice keeps its last pair.
std::map<std::string, LpqChainEntry> computeMonthlyLpqChain(
    const std::vector<db::EphemeralMonthlyStat>& rows);

}  // namespace mivor::app
