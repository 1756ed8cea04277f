#pragma once

// The statistics operations of the statistics screen, the decks screen and
// the start-up maintenance: the month and day sections of a deck, pruning of
// old daily rows, a bounded check of the cached statistics against the
// phrases, and a full rebuild of a deck's cache from its phrases.
//
// The daily cache is keyed by local day, the monthly cache and the
// synchronised records by UTC month (core/period_keys.h). The current time
// comes from the database's clock. Worker thread only; the object keeps no
// state between calls.

#include "application/stats/stats_writer.h"
#include "application/workers/dto/stats_login_logs_dto.h"
#include "core/app_logger.h"
#include "database/mivor_database.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

struct StatsGetAllInput {
    std::string deckUuid;
    // First month shown ("YYYYMM"), compared as text only; none: the first.
    std::optional<std::string> fromMonth;
    // Last month shown; none: the current UTC month.
    std::optional<std::string> toMonth;
};

struct StatsGetAllOutput {
    // Oldest month first; the message's own records, carried whole to the
    // statistics screen.
    std::vector<StatsMonthSection> sections;
};

struct StatsRecalculateInput {
    std::string deckUuid;
};

struct StatsDetectDiscrepancyInput {
    std::string deckUuid;
};

struct StatsDetectDiscrepancyOutput {
    bool discrepancyDetected = false;
};

struct StatsDeleteStaleDailyInput {
    // Daily rows before this day ("YYYYMMDD") go; the day itself stays.
    std::string cutoffDay;
};

// The four counters the check compares, as reals.
struct StatsCounterSet {
    double nNewPhrases = 0.0;
    double nAnswers = 0.0;
    double nCorrectAnswers = 0.0;
    double learnedPhraseQuantity = 0.0;
};

// True when a counter of `stored` differs from `recomputed` by more than
// StatsUseCases::kTolerance times max(|recomputed|, 1); the denominator is
// always the recomputed value.
bool hasStatsDiscrepancy(const StatsCounterSet& recomputed, const StatsCounterSet& stored);

class StatsUseCases {
public:
    // The largest relative difference of a counter still taken as agreement,
    // measured against max(|recomputed|, 1).
    static constexpr double kTolerance = 0.02;
    // A slice of the check holds just over this many answers and new phrases.
    static constexpr std::int64_t kSliceActivity = 99;

    // Both collaborators must outlive the object. `statsWriter` is the
    // worker's one writer: the rebuild runs on its queue.
    StatsUseCases(db::MivorDatabase& database, StatsWriter& statsWriter);

    // The deck's month sections from fromMonth to toMonth, each with the
    // running learned phrase quantity counted from the deck's first month, its
    // synchronised session time (0 without a record), and for the current and
    // previous UTC month the day rows; a day row without its own session time
    // shows its month's synchronised one. An unknown or deleted deck, or a
    // fromMonth after toMonth, gives no sections. Throws ArgumentError "Invalid
    // month format, expected YYYYMM: <m>" for a malformed toMonth.
    StatsGetAllOutput getAll(const StatsGetAllInput& input);

    // Deletes the daily rows of every deck before the cutoff day. Throws
    // ArgumentError "Invalid day format, expected YYYYMMDD: <d>".
    void deleteStaleDailyStats(const StatsDeleteStaleDailyInput& input);

    // Rebuilds the deck's daily rows (from the first day of the previous local
    // month to today) and monthly rows from its live phrases, keeping each
    // surviving day's session time; the synchronised records are not touched.
    // Runs as one job on the statistics writer's queue, so no hook interleaves:
    // the phrases are read in pages (a yield between them), then the old rows
    // are replaced in one transaction. Changes committed before the read are
    // counted by it alone: their hooks still waiting on the queue leave the
    // deck's counts to it (when a change of the deck is committed during a
    // yield, the deck is read again without yielding). On failure the old rows stay as they
    // were, the failure is logged at severe level and rethrown. An unknown or
    // deleted deck is skipped.
    asio::awaitable<void> recalculate(StatsRecalculateInput input, core::AppLogger& logger);

    // Whether a recent slice of the cache (just over 99 answers and new
    // phrases by the cached counts) or one random month's new-phrase count
    // disagrees with the phrases by more than kTolerance. Empty caches answer
    // whether the deck has a live phrase; an unknown or deleted deck answers
    // false. A failure is logged at severe level and rethrown.
    asio::awaitable<StatsDetectDiscrepancyOutput> detectDiscrepancy(
        StatsDetectDiscrepancyInput input, core::AppLogger& logger);

private:
    struct RebuildCounts;
    struct RebuildRead;

    bool deckIsLive(const std::string& deckUuid);
    asio::awaitable<void> rebuild(std::string deckUuid, RebuildCounts& counts);
    // Adds the deck's live phrases to `read`, page by page; when
    // yieldBetweenPages is false it never suspends.
    asio::awaitable<void> readForRebuild(std::string deckUuid, bool yieldBetweenPages,
                                         RebuildRead& read);
    asio::awaitable<bool> detectByIntervalSampling(std::string deckUuid, core::UtcMicros now,
                                                   core::AppLogger& logger);
    core::UtcMicros selectValidationInterval(const std::string& deckUuid, core::UtcMicros now,
                                             const std::string& currentLocal,
                                             const std::string& previousLocal);
    asio::awaitable<bool> detectDayBucketDiscrepancy(std::string deckUuid, core::UtcMicros t0,
                                                     core::UtcMicros now, std::string currentLocal,
                                                     std::string previousLocal);
    asio::awaitable<bool> detectMonthBucketDiscrepancy(std::string deckUuid, std::string m0,
                                                       std::string currentUtc, core::UtcMicros now);
    bool detectRandomMonthNNewPhrasesDiscrepancy(const std::string& deckUuid,
                                                 core::AppLogger& logger);

    db::MivorDatabase& m_database;
    StatsWriter& m_statsWriter;
};

}  // namespace mivor::app
