#pragma once

// The statistics rebuild's count as the rebuild first did it, kept to check
// the fast count against: each history walked once for its local days and
// once for its UTC months by computePhraseContributions with text keys, and
// the totals kept by key text. Reads TZ.

#include "application/stats/stats_rebuild_tally.h"
#include "core/answer_history.h"
#include "core/utc_time.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mivor::test {

struct RebuildPhrase {
    std::vector<core::Answer> history;
    core::UtcMicros createdAt = 0;
};

struct ReferenceRebuild {
    std::vector<app::StatsRebuildTally::Row> days;
    std::vector<app::StatsRebuildTally::Row> months;
};

// The local days a rebuild at `now` counts: from the first day of the
// previous local month to today.
struct RebuildWindow {
    std::string firstDay;
    std::string today;
};
RebuildWindow rebuildWindow(core::UtcMicros now);

// `count` phrases in reading order, drawn from `seed`, for a rebuild at `now`
// in the current zone. Their answers and creations crowd where periods
// change: every local midnight of the window and the days before it, local
// midnights around UTC month and year starts, the zone's clock changes (each
// a microsecond, a second and an hour either side), the window's first
// instant and the instant three days before it; the rest fall at random from
// two years before to two months after. Histories run mostly forward (often
// minutes apart), sometimes step back in time (clocks that disagree), and
// about one in four is empty or holds one answer.
std::vector<RebuildPhrase> generateRebuildPhrases(std::uint64_t seed, int count,
                                                  core::UtcMicros now);

// The rows of the live phrases given in reading order: the local days from
// windowStart to today and every month, each in the order first met.
ReferenceRebuild referenceRebuild(const std::vector<RebuildPhrase>& phrases,
                                  const std::string& windowStart, const std::string& today);

}  // namespace mivor::test
