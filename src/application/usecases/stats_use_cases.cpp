// The statistics use cases. The rebuild reads the phrases page by page on the
// statistics writer's queue and only then swaps the deck's rows in one
// transaction, so a failure at any step leaves the previous rows, and with
// them the daily session times that nothing else can rebuild, in place.
//
// The check recomputes only a recent slice: the phrases answered or created
// since an interval start chosen from the cached counts.

#include "application/usecases/stats_use_cases.h"

#include "application/stats/contributions_map.h"
#include "application/stats/stats_computations.h"
#include "application/stats/stats_keyset_reads.h"
#include "application/stats/stats_rebuild_tally.h"
#include "application/usecases/phrase_keyset_reads.h"
#include "core/answer_history.h"
#include "core/async/sleep.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/period_keys.h"
#include "core/utc_time.h"
#include "database/deck_dao.h"
#include "database/phrase_dao.h"
#include "database/rows/phrase.h"
#include "database/stats_dao.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

namespace mivor::app {

namespace {

// Day keys are eight-character YYYYMMDD texts and month keys six-character YYYYMM texts, as the
// substr and "01" handling below shows. These bounds enclose every four-digit-year key, so a range
// read with them returns all of a deck's rows.
constexpr const char* kFirstDay = "00010101";
constexpr const char* kLastDay = "99991231";
constexpr const char* kFirstMonth = "000001";
// Every UTC day has exactly this length, which nextMonthStartUtc relies on when it adds whole
// days.
constexpr std::int64_t kMicrosPerDay = 86'400'000'000;
// Phrases per page of the rebuild read; a page shorter than this ends the read.
constexpr std::int64_t kRebuildPageSize = 100;

std::string boolText(bool value) {
    return value ? "true" : "false";
}

// The pointer is rethrown inside a try block to recover its message; an exception not derived from
// std::exception gets a fixed text.
std::string failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

// "2025-03-01T00:00:00.000Z".
std::string isoInstant(core::UtcMicros instant) {
    return core::formatCivil(core::utcCivil(instant), 'T') + "Z";
}

// Aggregates by period key, iterated in the order keys were first met.
template <typename Value>
class OrderedAggregates {
public:
    // try_emplace records the index the entry will have before it is appended, so the index and
    // the vector stay in step. Example: "202501" gets 0, "202412" gets 1, and "202501" again
    // returns entry 0. A later insertion can reallocate the vector and invalidate a returned
    // reference.
    Value& operator[](const std::string& key) {
        const auto [it, inserted] = m_index.try_emplace(key, m_entries.size());
        if (inserted) {
            m_entries.emplace_back(key, Value{});
        }
        return m_entries[it->second].second;
    }
    // Unlike operator[], this never inserts.
    bool contains(const std::string& key) const { return m_index.count(key) != 0; }
    std::size_t size() const noexcept { return m_entries.size(); }
    auto begin() const noexcept { return m_entries.begin(); }
    auto end() const noexcept { return m_entries.end(); }

private:
    // The vector gives the first-met order; the hash map only finds a key's position in it.
    std::vector<std::pair<std::string, Value>> m_entries;
    std::unordered_map<std::string, std::size_t> m_index;
};

// The day-key cache of a stretch of code that never suspends (TZ cannot
// change under it): every local day met, from a LocalDayCache that its owner
// keeps across the stretches (checking for a zone change before each), and
// the UTC month last computed as its [start, end) instants, so that the
// answers of one month, which histories keep together, need one civil
// conversion between them.
struct PeriodCache {
    // The half-open UTC range [start, end) of the cached month; an empty key means nothing is
    // cached yet.
    core::UtcMicros start = 0;
    core::UtcMicros end = 0;
    std::string key;
};

struct DayKeyCache {
    core::LocalDayCache& days;
    PeriodCache month;
};

// The innermost open scope on this thread, or null outside any scope, in which case the key
// functions below fall back to uncached conversions.
thread_local DayKeyCache* tDayKeyCache = nullptr;

class DayKeyCacheScope {
public:
    // Installs its own cache and remembers the previous one so scopes can nest; the destructor
    // restores that one. A scope must close before any co_await, which is why recomputeSlice
    // closes each scope before it yields.
    explicit DayKeyCacheScope(core::LocalDayCache& days)
        : m_cache{days, {}}, m_previous(tDayKeyCache) {
        tDayKeyCache = &m_cache;
    }
    ~DayKeyCacheScope() { tDayKeyCache = m_previous; }
    DayKeyCacheScope(const DayKeyCacheScope&) = delete;
    DayKeyCacheScope& operator=(const DayKeyCacheScope&) = delete;

private:
    DayKeyCache m_cache;
    DayKeyCache* m_previous;
};

// Declared ahead because cachedUtcMonthKey uses it before its definition.
core::UtcMicros nextMonthStartUtc(const std::string& month);

std::string cachedUtcMonthKey(core::UtcMicros instant) {
    if (tDayKeyCache == nullptr) {
        return core::utcMonthKey(instant);
    }
    PeriodCache& cache = tDayKeyCache->month;
    // A hit needs a filled cache and an instant inside its half-open range.
    if (!cache.key.empty() && instant >= cache.start && instant < cache.end) {
        return cache.key;
    }
    std::string key = core::utcMonthKey(instant);
    if (key.size() == 6) {  // a year beyond four digits gets no cache
        // Example: an instant in March yields that month's key and caches [start of March, start
        // of April), so later March instants skip utcMonthKey.
        cache = PeriodCache{core::monthStartUtc(key), nextMonthStartUtc(key), key};
    }
    return key;
}

std::string cachedLocalDayKey(core::UtcMicros instant) {
    if (tDayKeyCache == nullptr) {
        return core::localDayKey(instant);
    }
    // The owner's LocalDayCache has already followed any zone change before the scope opened.
    return tDayKeyCache->days.dayKey(instant);
}

std::vector<core::Answer> historyOf(const db::Phrase& phrase) {
    // Each call decodes afresh, so callers decode each phrase once.
    return core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt);
}

// 00:00 UTC on the first day of the month after `month`.
core::UtcMicros nextMonthStartUtc(const std::string& month) {
    // Example: for "202502" in a non-leap year, lastDayOfMonth gives "20250228", substr(6) gives
    // "28", and adding 28 days to the start of February lands on 1 March 00:00 UTC.
    const std::string lastDay = core::lastDayOfMonth(month);
    const std::int64_t days = std::stoll(lastDay.substr(6));
    return core::monthStartUtc(month) + days * kMicrosPerDay;
}

// Widens the stored integer counts to doubles so that stored rows and recomputed sums compare
// through hasStatsDiscrepancy.
StatsCounterSet countersOf(std::int64_t nNewPhrases, std::int64_t nAnswers,
                           std::int64_t nCorrectAnswers, double learnedPhraseQuantity) {
    return {static_cast<double>(nNewPhrases), static_cast<double>(nAnswers),
            static_cast<double>(nCorrectAnswers), learnedPhraseQuantity};
}

// Reads the next page of a slice's phrases (it keeps its own cursor).
using PageReader = std::function<std::vector<db::Phrase>()>;

// Pages of the live phrases last answered in [from, to], oldest answer first.
PageReader answeredReader(db::MivorDatabase& database, const std::string& deckUuid,
                          core::UtcMicros from, core::UtcMicros to) {
    // The lambda owns its reads object and cursor, so each reader pages on its own. After each
    // non-empty page the cursor becomes the last phrase's (lastAnsweredAt, phraseUuid), so the
    // UUID orders phrases that share a time.
    return [reads = StatsKeysetReads(database.connection()), deckUuid, from, to,
            cursor = std::optional<TimeCursor>()]() mutable {
        std::vector<db::Phrase> page = reads.lastAnsweredInRange(deckUuid, from, to, cursor);
        // An empty page leaves the cursor unchanged; it is also short, so the caller's loop ends
        // on it.
        if (!page.empty()) {
            cursor = TimeCursor{page.back().lastAnsweredAt.value_or(0), page.back().phraseUuid};
        }
        return page;
    };
}

// Pages of the live phrases created in [from, to], oldest first.
PageReader createdReader(db::MivorDatabase& database, const std::string& deckUuid,
                         core::UtcMicros from, core::UtcMicros to) {
    // Same paging as answeredReader, keyed on creation time, which every phrase has.
    return [reads = StatsKeysetReads(database.connection()), deckUuid, from, to,
            cursor = std::optional<TimeCursor>()]() mutable {
        std::vector<db::Phrase> page = reads.createdInRange(deckUuid, from, to, cursor);
        if (!page.empty()) {
            cursor = TimeCursor{page.back().createdAt, page.back().phraseUuid};
        }
        return page;
    };
}

bool isLastPage(const std::vector<db::Phrase>& page) {
    // A full page may have more behind it: when the total is an exact multiple of the page size,
    // one more read returns an empty page and ends the loop.
    return static_cast<std::int64_t>(page.size()) < StatsKeysetReads::kPageSize;
}

// Recomputed counters of a slice: the answer contributions of the phrases
// that `readAnswered` pages through, keyed by `keyOf` and kept where `keep`
// says, then the new phrases of `readCreated` per key of their creation.
asio::awaitable<OrderedAggregates<StatsCounterSet>> recomputeSlice(
    PageReader readAnswered, PageReader readCreated, PeriodKeyFunction keyOf,
    std::function<bool(const std::string&)> keep) {
    OrderedAggregates<StatsCounterSet> counters;
    // A single day cache serves every page of both loops, so day keys found earlier are reused
    // while the zone stays the same.
    core::LocalDayCache localDays;
    for (;;) {
        const std::vector<db::Phrase> page = readAnswered();
        {
            // Before each page the cache follows the current zone; the scope then covers only the
            // synchronous work on that page, so nothing suspends while it is installed.
            localDays.followZoneChanges(core::systemClock().now());
            const DayKeyCacheScope cacheScope(localDays);
            for (const db::Phrase& phrase : page) {
                for (const auto& [key, contribution] :
                     computePhraseContributions(historyOf(phrase), keyOf)) {
                    // Drops periods outside the slice, such as contributions of older answers from
                    // a phrase whose last answer lies inside the range.
                    if (keep(key)) {
                        StatsCounterSet& set = counters[key];
                        set.nAnswers += static_cast<double>(contribution.nAnswers);
                        set.nCorrectAnswers += static_cast<double>(contribution.nCorrectAnswers);
                        set.learnedPhraseQuantity += contribution.lpqDelta;
                    }
                }
            }
        }
        if (isLastPage(page)) {
            break;
        }
        // Yields between pages so other work can run; the page's cache scope is already closed
        // here.
        co_await core::async::yieldNow();
    }
    for (;;) {
        const std::vector<db::Phrase> page = readCreated();
        {
            localDays.followZoneChanges(core::systemClock().now());
            const DayKeyCacheScope cacheScope(localDays);
            for (const db::Phrase& phrase : page) {
                // keyOf reads the same thread-local cache here, for the creation instant.
                const std::string key = keyOf(phrase.createdAt);
                if (keep(key)) {
                    counters[key].nNewPhrases += 1.0;
                }
            }
        }
        if (isLastPage(page)) {
            break;
        }
        co_await core::async::yieldNow();
    }
    co_return counters;
}

// True when any period met in the recomputed counters, then in the stored
// ones, disagrees (a period missing on one side counts as all zero).
bool sliceDisagrees(const OrderedAggregates<StatsCounterSet>& recomputed,
                    const OrderedAggregates<StatsCounterSet>& stored) {
    // Copied into a std::map to look up stored periods by key, which OrderedAggregates cannot do.
    std::map<std::string, StatsCounterSet> storedByKey(stored.begin(), stored.end());
    for (const auto& [key, set] : recomputed) {
        const auto it = storedByKey.find(key);
        // A recomputed period with no stored row is compared against zeros: one new phrase against
        // a missing row gives a relative difference of 1 and counts as a disagreement.
        if (hasStatsDiscrepancy(set, it == storedByKey.end() ? StatsCounterSet{} : it->second)) {
            return true;
        }
    }
    for (const auto& [key, set] : stored) {
        // Only stored periods that were not recomputed are checked here, so each period is
        // compared once.
        if (!recomputed.contains(key) && hasStatsDiscrepancy(StatsCounterSet{}, set)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool hasStatsDiscrepancy(const StatsCounterSet& recomputed, const StatsCounterSet& stored) {
    // The difference is relative to the recomputed value, with the denominator at least 1 so that
    // small counts compare absolutely: fresh 0 against cached 0.3 gives 0.3, while fresh 200
    // against cached 199 gives 0.005.
    const auto differs = [](double fresh, double cached) {
        return std::abs(fresh - cached) / std::max(std::abs(fresh), 1.0) >
               StatsUseCases::kTolerance;
    };
    return differs(recomputed.nNewPhrases, stored.nNewPhrases) ||
           differs(recomputed.nAnswers, stored.nAnswers) ||
           differs(recomputed.nCorrectAnswers, stored.nCorrectAnswers) ||
           differs(recomputed.learnedPhraseQuantity, stored.learnedPhraseQuantity);
}

StatsUseCases::StatsUseCases(db::MivorDatabase& database, StatsWriter& statsWriter)
    : m_database(database), m_statsWriter(statsWriter) {}

bool StatsUseCases::deckIsLive(const std::string& deckUuid) {
    const std::optional<db::Deck> deck =
        m_database.deckDao().getDeckByUuidIncludingDeleted(deckUuid);
    // A deck that has no row, or one whose row carries a deletion time, is not live.
    return deck.has_value() && !deck->deletedAt.has_value();
}

// --- getAll -------------------------------------------------------------------

StatsGetAllOutput StatsUseCases::getAll(const StatsGetAllInput& input) {
    StatsGetAllOutput output;
    // A deck that is not live gets no sections rather than a failure.
    if (!deckIsLive(input.deckUuid)) {
        return output;
    }
    db::StatsDao& stats = m_database.statsDao();
    // The current month is the UTC month of the database clock; only it and the month before it
    // get daily rows below.
    const std::string current = core::utcMonthKey(m_database.clock().now());
    const std::string previous = core::prevMonth(current);
    // Without bounds, every month from the first through the current one is shown.
    const std::string from = input.fromMonth.value_or(kFirstMonth);
    const std::string to = input.toMonth.value_or(current);

    // From the first month whatever `from` says, so the chain starts there.
    const std::vector<db::EphemeralMonthlyStat> rows =
        stats.getEphemeralMonthlyStatsByRange(input.deckUuid, kFirstMonth, to);
    const std::map<std::string, LpqChainEntry> chain = computeMonthlyLpqChain(rows);

    // Only months from `from` on are shown, so only their persisted session times are fetched.
    std::vector<std::string> shownMonths;
    for (const db::EphemeralMonthlyStat& row : rows) {
        if (row.month >= from) {
            shownMonths.push_back(row.month);
        }
    }
    const std::map<std::string, db::PersistedMonthlyStat> persisted =
        stats.getPersistedMonthlyStatsByMonths(input.deckUuid, shownMonths);

    // The running sum covers every row read, including the months skipped before `from`, so each
    // shown month's daily chain starts from the right value.
    double lpqBefore = 0.0;  // sum of the months before the row at hand
    for (const db::EphemeralMonthlyStat& row : rows) {
        const double lpqBeforeThis = lpqBefore;
        lpqBefore += row.learnedPhraseQuantity;
        if (row.month < from) {
            continue;
        }
        StatsMonthSection section;
        section.month = row.month;
        section.nNewPhrases = row.nNewPhrases;
        section.nAnswers = row.nAnswers;
        section.nCorrectAnswers = row.nCorrectAnswers;
        section.learnedPhraseQuantity = row.learnedPhraseQuantity;
        const auto record = persisted.find(row.month);
        section.sessionDurationSeconds =
            record == persisted.end() ? 0 : record->second.sessionDurationSeconds;
        const LpqChainEntry& lpq = chain.at(row.month);
        section.lpqIn = lpq.lpqIn;
        section.lpqOut = lpq.lpqOut;

        if (row.month == current || row.month == previous) {
            std::vector<StatsDayRow> days;
            // Example: if the earlier months sum to 10 and the month's days hold 2 and then 3, the
            // days get (10, 12) and (12, 15).
            double running = lpqBeforeThis;
            for (const db::EphemeralDailyStat& daily : stats.getEphemeralDailyStatsByRange(
                     input.deckUuid, row.month + "01", core::lastDayOfMonth(row.month))) {
                StatsDayRow day;
                day.day = daily.day;
                day.nNewPhrases = daily.nNewPhrases;
                day.nAnswers = daily.nAnswers;
                day.nCorrectAnswers = daily.nCorrectAnswers;
                day.learnedPhraseQuantity = daily.learnedPhraseQuantity;
                // A day without its own session time shows the month's.
                day.sessionDurationSeconds =
                    daily.sessionDurationSeconds.value_or(section.sessionDurationSeconds);
                day.lpqIn = running;
                running += daily.learnedPhraseQuantity;
                day.lpqOut = running;
                days.push_back(std::move(day));
            }
            // The order is reversed only after the running totals are computed, so each day's
            // lpqIn and lpqOut follow the read order while the rows are shown in the opposite
            // order.
            std::reverse(days.begin(), days.end());
            section.dailyRows = std::move(days);
        }
        output.sections.push_back(std::move(section));
    }
    return output;
}

void StatsUseCases::deleteStaleDailyStats(const StatsDeleteStaleDailyInput& input) {
    // The DAO decides which daily rows count as older than the cutoff.
    m_database.statsDao().deleteStaleDailyStats(input.cutoffDay);
}

// --- recalculate --------------------------------------------------------------

struct StatsUseCases::RebuildCounts {
    // Filled in by rebuild, for the log line that follows it.
    std::int64_t phrases = 0;
    std::size_t dailyBuckets = 0;
    std::size_t monthlyBuckets = 0;
};

asio::awaitable<void> StatsUseCases::recalculate(StatsRecalculateInput input,
                                                 core::AppLogger& logger) {
    const std::string deckUuid = input.deckUuid;
    logger.info("statsRecalculate: starting for deck " + deckUuid);
    // A failure is caught, logged with its message, then rethrown unchanged; a deck that is not
    // live ends the call quietly.
    std::exception_ptr failure;
    try {
        if (!deckIsLive(deckUuid)) {
            logger.info("statsRecalculate: deck " + deckUuid + " not found or deleted, skipping");
            co_return;
        }
        RebuildCounts counts;
        // The job captures counts by reference, which holds because this coroutine awaits the job
        // before counts goes out of scope.
        std::function<asio::awaitable<void>()> job = [this, deckUuid, &counts] {
            return rebuild(deckUuid, counts);
        };
        co_await m_statsWriter.runExclusive(std::move(job));
        logger.info("statsRecalculate: deck " + deckUuid +
                    " done phrases=" + std::to_string(counts.phrases) +
                    " dailyBuckets=" + std::to_string(counts.dailyBuckets) +
                    " monthlyBuckets=" + std::to_string(counts.monthlyBuckets));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger.severe("statsRecalculate: failed for deck " + deckUuid + ": " +
                      failureText(failure));
        std::rethrow_exception(failure);
    }
}

// What one read of the deck's live phrases gives the rebuild.
struct StatsUseCases::RebuildRead {
    // The local days rebuilt: from windowStart to today.
    RebuildRead(const std::string& windowStart, const std::string& today)
        : tally(windowStart, today) {}

    // Counts every phrase read, whatever it adds to the tally.
    std::int64_t phrases = 0;
    StatsRebuildTally tally;
};

asio::awaitable<void> StatsUseCases::readForRebuild(std::string deckUuid, bool yieldBetweenPages,
                                                    RebuildRead& read) {
    PhraseKeysetReads reads(m_database.connection());
    std::optional<CreatedCursor> cursor;
    for (;;) {
        const std::vector<db::Phrase> page =
            reads.nonDeletedPhrasesBatch(deckUuid, kRebuildPageSize, cursor);
        // The local days met so far hold for the zone they were met in.
        read.tally.followZoneChanges(core::systemClock().now());
        for (const db::Phrase& phrase : page) {
            // Each phrase's full answer history and creation time go into the tally, which spreads
            // them over its day and month rows.
            read.tally.addPhrase(historyOf(phrase), phrase.createdAt);
        }
        read.phrases += static_cast<std::int64_t>(page.size());
        if (static_cast<std::int64_t>(page.size()) < kRebuildPageSize) {
            break;
        }
        // The next page starts after the last phrase of this one in creation order.
        cursor = CreatedCursor::after(page.back());
        // Only the first pass yields; the second pass runs through without suspending, so no
        // change can commit between its pages.
        if (yieldBetweenPages) {
            co_await core::async::yieldNow();
        }
    }
}

asio::awaitable<void> StatsUseCases::rebuild(std::string deckUuid, RebuildCounts& counts) {
    // A single `now` fixes the day window for both passes.
    const core::UtcMicros now = m_database.clock().now();
    const auto freshRead = [&] {
        // The window runs from the first day of the local month before this one through today, in
        // local day keys.
        return RebuildRead(core::prevMonth(core::localMonthKey(now)) + "01",
                           core::localDayKey(now));
    };

    // Every change committed before the mark is in the read; its hook, when
    // still waiting behind this job, must not count it again. A change of the
    // deck committed during a yield may sit on a phrase already read or on one
    // still to come, which nothing tells apart afterwards: the deck is then
    // read again in one step, with nothing committed in between.
    std::uint64_t mark = m_statsWriter.hookMark();
    RebuildRead read = freshRead();
    co_await readForRebuild(deckUuid, true, read);
    // When the deck changed during the first pass's yields, its tally is thrown away and a fresh
    // tally is filled with a second pass, under a new mark.
    if (m_statsWriter.deckChangedSince(deckUuid, mark)) {
        mark = m_statsWriter.hookMark();
        read = freshRead();
        co_await readForRebuild(deckUuid, false, read);
    }
    counts.phrases = read.phrases;
    const std::vector<StatsRebuildTally::Row> days = read.tally.dayRows();
    const std::vector<StatsRebuildTally::Row> months = read.tally.monthRows();

    // One short transaction: the session times read here are the ones
    // written back, and a failure leaves every previous row in place.
    db::StatsDao& stats = m_database.statsDao();
    m_database.transaction([&] {
        // The tally holds no session times, so the stored ones are collected first, keyed by day,
        // and carried into the new rows.
        std::unordered_map<std::string, std::optional<std::int64_t>> durations;
        for (const db::EphemeralDailyStat& row :
             stats.getEphemeralDailyStatsByRange(deckUuid, kFirstDay, kLastDay)) {
            durations[row.day] = row.sessionDurationSeconds;
        }
        std::vector<db::EphemeralDailyStat> dailyRows;
        dailyRows.reserve(days.size());
        for (const auto& [day, aggr] : days) {
            const auto duration = durations.find(day);
            dailyRows.push_back(db::EphemeralDailyStat{
                deckUuid, day, aggr.nNewPhrases, aggr.nAnswers, aggr.nCorrectAnswers,
                duration == durations.end() ? std::nullopt : duration->second,
                aggr.learnedPhraseQuantity});
        }
        std::vector<db::EphemeralMonthlyStat> monthlyRows;
        monthlyRows.reserve(months.size());
        for (const auto& [month, aggr] : months) {
            monthlyRows.push_back(db::EphemeralMonthlyStat{deckUuid, month, aggr.nNewPhrases,
                                                           aggr.nAnswers, aggr.nCorrectAnswers,
                                                           aggr.learnedPhraseQuantity});
        }
        // Both replacements run in the same transaction, so the daily and monthly rows change
        // together or not at all.
        stats.replaceEphemeralDailyStatsForDeck(deckUuid, dailyRows);
        stats.replaceEphemeralMonthlyStatsForDeck(deckUuid, monthlyRows);
    });
    // Runs only after a successful commit: hooks up to the mark are then known to be counted. A
    // throwing transaction skips this line, leaving the mark unrecorded.
    m_statsWriter.countedThrough(deckUuid, mark);
    counts.dailyBuckets = days.size();
    counts.monthlyBuckets = months.size();
}

// --- detectDiscrepancy --------------------------------------------------------

asio::awaitable<StatsDetectDiscrepancyOutput> StatsUseCases::detectDiscrepancy(
    StatsDetectDiscrepancyInput input, core::AppLogger& logger) {
    const std::string deckUuid = input.deckUuid;
    logger.info("statsDetectDiscrepancy: starting for deck " + deckUuid);
    std::exception_ptr failure;
    try {
        if (!deckIsLive(deckUuid)) {
            logger.info("statsDetectDiscrepancy: deck " + deckUuid +
                        " not found or deleted, result=false");
            co_return StatsDetectDiscrepancyOutput{false};
        }
        db::StatsDao& stats = m_database.statsDao();
        // With both caches empty, the cache disagrees exactly when the deck has a live phrase, and
        // a read of one phrase settles that.
        if (!stats.getLatestEphemeralDailyStat(deckUuid) &&
            !stats.getLatestEphemeralMonthlyStat(deckUuid)) {
            const bool hasPhrases =
                !m_database.phraseDao().getNonDeletedPhrasesBatch(deckUuid, 1, 0).empty();
            logger.info("statsDetectDiscrepancy: deck " + deckUuid +
                        " ephemeral cache empty, hasPhrases=" + boolText(hasPhrases) +
                        ", result=" + boolText(hasPhrases));
            co_return StatsDetectDiscrepancyOutput{hasPhrases};
        }
        // The random-month check runs only when interval sampling found no disagreement.
        bool result = co_await detectByIntervalSampling(deckUuid, m_database.clock().now(), logger);
        if (!result) {
            result = detectRandomMonthNNewPhrasesDiscrepancy(deckUuid, logger);
        }
        logger.info("statsDetectDiscrepancy: deck " + deckUuid + " result=" + boolText(result));
        co_return StatsDetectDiscrepancyOutput{result};
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached only from the catch block, since every path through the try block returns.
    logger.severe("statsDetectDiscrepancy: failed for deck " + deckUuid + ": " +
                  failureText(failure));
    std::rethrow_exception(failure);
}

core::UtcMicros StatsUseCases::selectValidationInterval(const std::string& deckUuid,
                                                        core::UtcMicros now,
                                                        const std::string& currentLocal,
                                                        const std::string& previousLocal) {
    db::StatsDao& stats = m_database.statsDao();
    std::int64_t total = 0;
    std::optional<std::string> lastDay;
    // Sums answers plus new phrases over the daily rows in the order the read returns them,
    // stopping once the sum passes kSliceActivity; lastDay is the row where the loop stopped, or
    // the last one read.
    for (const db::EphemeralDailyStat& row :
         stats.getEphemeralDailyStatsByRange(deckUuid, kFirstDay, kLastDay, true)) {
        total += row.nAnswers + row.nNewPhrases;
        lastDay = row.day;
        if (total > kSliceActivity) {
            break;
        }
    }
    if (total > kSliceActivity) {
        const std::string month = lastDay->substr(0, 6);
        // The day start is used only when that day lies in the current or previous local month.
        if (month == currentLocal || month == previousLocal) {
            return core::dayStartLocal(*lastDay);
        }
    }
    const std::vector<db::EphemeralMonthlyStat> monthly =
        stats.getEphemeralMonthlyStatsByRange(deckUuid, kFirstMonth, "999912", true);
    if (monthly.empty()) {
        // With no monthly rows, the start of the last daily row met is used, or `now` when there
        // are no rows at all.
        return lastDay ? core::dayStartLocal(*lastDay) : now;
    }
    total = 0;
    std::string stopMonth;
    // The same sum over the monthly rows; if it never passes the limit, stopMonth ends as the last
    // month read.
    for (const db::EphemeralMonthlyStat& row : monthly) {
        total += row.nAnswers + row.nNewPhrases;
        stopMonth = row.month;
        if (total > kSliceActivity) {
            break;
        }
    }
    return core::monthStartUtc(stopMonth);
}

asio::awaitable<bool> StatsUseCases::detectByIntervalSampling(std::string deckUuid,
                                                              core::UtcMicros now,
                                                              core::AppLogger& logger) {
    const std::string currentLocal = core::localMonthKey(now);
    const std::string previousLocal = core::prevMonth(currentLocal);
    const std::string currentUtc = core::utcMonthKey(now);
    const core::UtcMicros t0 = selectValidationInterval(deckUuid, now, currentLocal, previousLocal);
    const std::string t0LocalMonth = core::localMonthKey(t0);
    // A start in the current or previous local month is checked against daily rows, any other
    // against monthly rows.
    const bool isDayBucket = t0LocalMonth == currentLocal || t0LocalMonth == previousLocal;
    logger.info("statsDetectDiscrepancy: deck " + deckUuid + " utcCurrentMonth=" + currentUtc +
                " t0=" + isoInstant(t0) + " isDayBucket=" + boolText(isDayBucket));
    if (isDayBucket) {
        co_return co_await detectDayBucketDiscrepancy(deckUuid, t0, now, currentLocal,
                                                      previousLocal);
    }
    co_return co_await detectMonthBucketDiscrepancy(deckUuid, core::utcMonthKey(t0), currentUtc,
                                                    now);
}

asio::awaitable<bool> StatsUseCases::detectDayBucketDiscrepancy(std::string deckUuid,
                                                                core::UtcMicros t0,
                                                                core::UtcMicros now,
                                                                std::string currentLocal,
                                                                std::string previousLocal) {
    const std::string firstDay = core::localDayKey(t0);
    PageReader readAnswered = answeredReader(m_database, deckUuid, t0, now);
    PageReader readCreated = createdReader(m_database, deckUuid, t0, now);
    // Keeps only days from t0's own day on, in the two local months; contributions of a phrase's
    // earlier answers may fall on older days.
    std::function<bool(const std::string&)> keep = [firstDay, currentLocal,
                                                    previousLocal](const std::string& day) {
        const std::string month = day.substr(0, 6);
        return day >= firstDay && (month == currentLocal || month == previousLocal);
    };
    const OrderedAggregates<StatsCounterSet> recomputed = co_await recomputeSlice(
        std::move(readAnswered), std::move(readCreated), &cachedLocalDayKey, std::move(keep));

    OrderedAggregates<StatsCounterSet> stored;
    // The stored daily rows from t0's day through today form the comparison side.
    for (const db::EphemeralDailyStat& row : m_database.statsDao().getEphemeralDailyStatsByRange(
             deckUuid, firstDay, core::localDayKey(now))) {
        stored[row.day] = countersOf(row.nNewPhrases, row.nAnswers, row.nCorrectAnswers,
                                     row.learnedPhraseQuantity);
    }
    co_return sliceDisagrees(recomputed, stored);
}

asio::awaitable<bool> StatsUseCases::detectMonthBucketDiscrepancy(std::string deckUuid,
                                                                  std::string m0,
                                                                  std::string currentUtc,
                                                                  core::UtcMicros now) {
    const core::UtcMicros from = core::monthStartUtc(m0);
    PageReader readAnswered = answeredReader(m_database, deckUuid, from, now);
    PageReader readCreated = createdReader(m_database, deckUuid, from, now);
    // Month keys have a fixed width, so text order is time order and this keeps m0 and every later
    // month.
    std::function<bool(const std::string&)> keep = [m0](const std::string& month) {
        return month >= m0;
    };
    const OrderedAggregates<StatsCounterSet> recomputed = co_await recomputeSlice(
        std::move(readAnswered), std::move(readCreated), &cachedUtcMonthKey, std::move(keep));

    OrderedAggregates<StatsCounterSet> stored;
    // The stored monthly rows from m0 through the current UTC month form the comparison side.
    for (const db::EphemeralMonthlyStat& row :
         m_database.statsDao().getEphemeralMonthlyStatsByRange(deckUuid, m0, currentUtc)) {
        stored[row.month] = countersOf(row.nNewPhrases, row.nAnswers, row.nCorrectAnswers,
                                       row.learnedPhraseQuantity);
    }
    co_return sliceDisagrees(recomputed, stored);
}

bool StatsUseCases::detectRandomMonthNNewPhrasesDiscrepancy(const std::string& deckUuid,
                                                            core::AppLogger& logger) {
    const std::optional<db::EphemeralMonthlyStat> sampled =
        m_database.statsDao().getRandomEphemeralMonthlyStat(deckUuid);
    if (!sampled) {
        return false;
    }
    const std::string& month = sampled->month;
    logger.info("statsDetectDiscrepancy: randomMonthNNewPhrases deck=" + deckUuid +
                " sampledMonth=" + month);
    // Counts the live phrases created within the sampled month's UTC bounds, from its start up to
    // the next month's start.
    const std::int64_t count = m_database.phraseDao().countNonDeletedPhrasesCreatedInUtcRange(
        deckUuid, core::monthStartUtc(month), nextMonthStartUtc(month));
    logger.info("statsDetectDiscrepancy: randomMonthNNewPhrases deck=" + deckUuid +
                " month=" + month + " stored=" + std::to_string(sampled->nNewPhrases) +
                " true=" + std::to_string(count));
    // Only nNewPhrases is set on either side and the other counters stay zero, so this counter
    // alone decides the result.
    StatsCounterSet recomputed;
    recomputed.nNewPhrases = static_cast<double>(count);
    StatsCounterSet stored;
    stored.nNewPhrases = static_cast<double>(sampled->nNewPhrases);
    return hasStatsDiscrepancy(recomputed, stored);
}

}  // namespace mivor::app
