// The statistics writer's hooks and the steps they share. Each hook body runs
// synchronously inside its queued job; a failure anywhere leaves the rows
// written so far and skips the rest (the job catches it).

#include "application/stats/stats_writer.h"

#include "application/stats/contributions_map.h"
#include "application/stats/stats_computations.h"
#include "core/async/kernel.h"
#include "core/async/one_shot.h"
#include "core/async/sleep.h"
#include "core/period_keys.h"
#include "database/deck_dao.h"
#include "database/outbox_dao.h"
#include "database/stats_dao.h"
#include "protocol/outbox_payloads.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

namespace mivor::app {

namespace {

// Object type stamped on every outbox item that carries a persisted monthly stat, so the item's
// receiver can tell how to read objectData.
constexpr const char* kPersistedStatObjectType = "persisted_monthly_stat";

// One period that a change touches, with its contribution before and after
// (the zero contribution where the period has none).
struct PeriodChange {
    std::string key;
    PeriodContribution before;
    PeriodContribution after;
};

// The keys of `before`, then those only in `after`. A key whose contribution
// is the same on both sides is left out (its row would be rewritten
// unchanged, or re-created as a zero row after the daily rows were pruned),
// except `keep`, whose row changes for another reason.
std::vector<PeriodChange> changedPeriods(const ContributionsMap& before,
                                         const ContributionsMap& after,
                                         const std::optional<std::string>& keep) {
    // Example: before {A, B}, after {B, C}, with B's contribution equal on both sides and no keep:
    // the result is A (before → zero), then C (zero → after), and B is dropped; with keep equal to
    // B, B comes out between A and C.
    std::vector<PeriodChange> changes;
    // Each side reads as the zero contribution for a key it lacks, so a period gained or lost is
    // still a plain difference. Comparing against an empty `keep` never matches, so with
    // std::nullopt only changed periods come out.
    auto consider = [&](const std::string& key) {
        PeriodChange change{key, before.get(key), after.get(key)};
        if (change.before != change.after || key == keep) {
            changes.push_back(std::move(change));
        }
    };
    for (const auto& [key, contribution] : before) {
        consider(key);
    }
    for (const auto& [key, contribution] : after) {
        // Keys already in `before` were considered in the first loop; skipping them here keeps
        // each key to one change.
        if (!before.contains(key)) {
            consider(key);
        }
    }
    return changes;
}

// Queued by whenIdle as a marker job: completing the one-shot wakes that waiter once the queue
// gets to this job.
asio::awaitable<void> markReached(core::async::OneShot<void> reached) {
    reached.complete();
    co_return;
}

// Wraps a runExclusive job so its failure goes to the one-shot's waiter instead of ending the
// queued coroutine with an exception; success completes the one-shot the same way.
asio::awaitable<void> runAndSettle(std::function<asio::awaitable<void>()> job,
                                   core::async::OneShot<void> finished) {
    try {
        co_await job();
    } catch (...) {
        finished.fail(std::current_exception());
        co_return;
    }
    finished.complete();
}

// Calls schedulerOf on the executor for its effect only, discarding the result, then hands back
// the same executor. Since it runs while m_queue is being built, an exception from it leaves the
// writer unconstructed.
const asio::any_io_executor& withKernel(const asio::any_io_executor& executor) {
    core::async::schedulerOf(executor);
    return executor;
}

}  // namespace

// A history's contributions keyed by local day and by UTC month, the two maps that every write
// step below walks.
struct StatsWriter::Contributions {
    ContributionsMap days;
    ContributionsMap months;

    // Walks the history once per map, once with localDayKey and once with utcMonthKey.
    static Contributions of(const std::vector<core::Answer>& history) {
        return {computePhraseContributions(history, &core::localDayKey),
                computePhraseContributions(history, &core::utcMonthKey)};
    }
};

// m_shared lives on the heap apart from the writer, so queued jobs can hold it after the writer is
// gone.
StatsWriter::StatsWriter(db::MivorDatabase& database, UuidGenerator newUuid,
                         asio::any_io_executor executor)
    : m_database(database),
      m_newUuid(std::move(newUuid)),
      m_shared(std::make_shared<Shared>()),
      m_queue(withKernel(executor)) {}

// Jobs still queued keep Shared alive and read this flag after their yield, returning before their
// body touches the destroyed writer.
StatsWriter::~StatsWriter() {
    m_shared->alive = false;
}

// --- Queue ------------------------------------------------------------------

void StatsWriter::enqueueHook(std::function<void()> body) noexcept {
    // Records whether `pending` was raised, so the catch lowers it only in that case.
    bool counted = false;
    try {
        std::shared_ptr<Shared> shared = m_shared;
        // Captures `this`, so it may run only while the writer is alive; runHook's check of
        // `alive` comes before every call.
        std::function<void()> inTransaction = [this, body = std::move(body)] {
            runInOneTransaction(body);
        };
        // The job owns a copy of the shared pointer, so the counter and the flag outlive the
        // writer for as long as the job is queued.
        auto job = [shared, inTransaction = std::move(inTransaction)] {
            return runHook(shared, inTransaction);
        };
        // Raised before the job is queued, so a whenIdle started right after this call already
        // waits for it. From here the job's Finished lowers it; if enqueue throws, the coroutine
        // never starts, so the catch lowers it instead.
        ++m_shared->pending;
        counted = true;
        m_queue.enqueue(std::move(job));
    } catch (...) {
        // A hook never fails its caller, who has already committed.
        if (counted) {
            --m_shared->pending;
        }
    }
}

asio::awaitable<void> StatsWriter::runHook(std::shared_ptr<Shared> shared,
                                           std::function<void()> body) {
    // Also on destruction of a job that never ran, so whenIdle cannot hang.
    struct Finished {
        Shared& shared;
        ~Finished() { --shared.pending; }
    };
    const Finished finished{*shared};
    // The `alive` check comes after this suspension, so a writer destroyed while the job waited
    // here is still noticed.
    co_await core::async::yieldNow();
    if (!shared->alive) {
        co_return;
    }
    try {
        body();
    } catch (...) {
        // Dropped by contract; the recalculation repairs what is left undone.
    }
}

void StatsWriter::runInOneTransaction(const std::function<void()>& body) {
    // One commit for all of a hook's writes instead of one per statement
    // (each commit appends its pages to the log again). A failing step is
    // caught inside, so the hook still ends there and the rows it wrote
    // before that step commit, as they did statement by statement.
    m_database.transaction([&body] {
        try {
            body();
        } catch (...) {
            // Dropped by contract; the recalculation repairs what is left undone.
        }
    });
}

// Each call takes the next number in call order, before its job is queued. Decks listed get it as
// their latest hook. If noting them throws, the number goes to m_lastUnnotedHook, which
// deckChangedSince then treats as a change to every deck.
std::uint64_t StatsWriter::numberHook(
    std::initializer_list<const std::string*> deckUuids) noexcept {
    const std::uint64_t number = ++m_hooksCalled;
    try {
        for (const std::string* deckUuid : deckUuids) {
            m_lastHookOfDeck[*deckUuid] = number;
        }
    } catch (...) {
        m_lastUnnotedHook = number;
    }
    return number;
}

// True when a rebuild already counted this hook. Example: after countedThrough(deck, 7), hook 5 is
// counted and hook 8 is not; a deck with no mark counts nothing.
bool StatsWriter::alreadyCounted(const std::string& deckUuid, std::uint64_t number) const noexcept {
    const auto counted = m_countedThrough.find(deckUuid);
    return counted != m_countedThrough.end() && number <= counted->second;
}

// Example with mark 10: a deck whose latest hook is 12 has changed; one at 9 has not, unless a
// hook numbered 11 could not be noted, which marks every deck as changed.
bool StatsWriter::deckChangedSince(const std::string& deckUuid,
                                   std::uint64_t mark) const noexcept {
    if (m_lastUnnotedHook > mark) {
        return true;
    }
    const auto last = m_lastHookOfDeck.find(deckUuid);
    return last != m_lastHookOfDeck.end() && last->second > mark;
}

// Keeps the highest mark given, so a later call with a lower mark never makes hooks count again. A
// deck with no entry starts at 0.
void StatsWriter::countedThrough(const std::string& deckUuid, std::uint64_t mark) {
    std::uint64_t& counted = m_countedThrough[deckUuid];
    counted = std::max(counted, mark);
}

// Loops because hooks queued while it waits raise `pending` again; each pass queues a fresh marker
// behind them and waits until it runs.
asio::awaitable<void> StatsWriter::whenIdle() {
    const std::shared_ptr<Shared> shared = m_shared;
    while (shared->pending > 0) {
        const core::async::OneShot<void> reached;
        auto marker = [reached] { return markReached(reached); };
        m_queue.enqueue(std::move(marker));
        co_await reached.wait();
    }
}

// Runs the job on the same queue as the hooks, so it never overlaps a hook body, and waits until
// runAndSettle has completed or failed the one-shot.
asio::awaitable<void> StatsWriter::runExclusive(std::function<asio::awaitable<void>()> job) {
    const core::async::OneShot<void> finished;
    auto queued = [job = std::move(job), finished] { return runAndSettle(job, finished); };
    m_queue.enqueue(std::move(queued));
    co_await finished.wait();
}

// --- Hooks --------------------------------------------------------------------

void StatsWriter::onPhraseCreate(db::Phrase phrase) {
    // Numbered when the hook is called, not when its job runs, so alreadyCounted compares against
    // the order of the calls.
    const std::uint64_t number = numberHook({&phrase.deckUuid});
    enqueueHook([this, phrase = std::move(phrase), number] {
        if (deckIsLive(phrase.deckUuid) && !alreadyCounted(phrase.deckUuid, number)) {
            incrementNewPhrases(phrase.deckUuid, phrase.createdAt, 1);
        }
    });
}

void StatsWriter::onPhraseDelete(std::vector<core::Answer> historyBeforeDelete,
                                 db::Phrase phraseBeforeDelete) {
    const std::uint64_t number = numberHook({&phraseBeforeDelete.deckUuid});
    enqueueHook(
        [this, history = std::move(historyBeforeDelete), phrase = std::move(phraseBeforeDelete),
         number] {
            if (!deckIsLive(phrase.deckUuid) || alreadyCounted(phrase.deckUuid, number)) {
                return;
            }
            // Undoes both things the phrase added: its creation on its creation day and month, and
            // its whole history's contributions.
            incrementNewPhrases(phrase.deckUuid, phrase.createdAt, -1);
            subtractContributions(phrase.deckUuid, Contributions::of(history));
        });
}

void StatsWriter::onPhraseUpdate(std::vector<core::Answer> history, db::Phrase phraseAfter,
                                 db::Phrase phraseBefore) {
    // A move within one deck writes nothing, so no deck is noted for it; it still takes a number.
    const std::uint64_t number =
        phraseAfter.deckUuid == phraseBefore.deckUuid
            ? numberHook({})
            : numberHook({&phraseBefore.deckUuid, &phraseAfter.deckUuid});
    enqueueHook([this, history = std::move(history), after = std::move(phraseAfter),
                 before = std::move(phraseBefore), number] {
        if (after.deckUuid == before.deckUuid) {
            return;
        }
        // Each deck is checked on its own: a rebuild may have counted the move in one deck but not
        // the other.
        const bool oldDeckLive =
            deckIsLive(before.deckUuid) && !alreadyCounted(before.deckUuid, number);
        const bool newDeckLive =
            deckIsLive(after.deckUuid) && !alreadyCounted(after.deckUuid, number);
        // Computed once and used for both the removal from the old deck and the addition to the
        // new one.
        const Contributions contributions = Contributions::of(history);
        if (oldDeckLive) {
            incrementNewPhrases(before.deckUuid, before.createdAt, -1);
            subtractContributions(before.deckUuid, contributions);
        }
        if (newDeckLive) {
            incrementNewPhrases(after.deckUuid, after.createdAt, 1);
            addContributions(after.deckUuid, contributions);
        }
    });
}

void StatsWriter::onRecordAnswer(std::string deckUuid, std::vector<core::Answer> historyAfter,
                                 std::vector<core::Answer> historyBefore,
                                 core::UtcMicros answeredAt,
                                 std::optional<core::UtcMicros> previousDeckLastAnsweredAt) {
    const std::uint64_t number = numberHook({&deckUuid});
    enqueueHook([this, deckUuid = std::move(deckUuid), after = std::move(historyAfter),
                 before = std::move(historyBefore), answeredAt, previousDeckLastAnsweredAt,
                 number] {
        if (!deckIsLive(deckUuid)) {
            return;
        }
        const std::int64_t delta =
            computeSessionDurationDelta(answeredAt, previousDeckLastAnsweredAt);
        // A rebuild that counted the answer leaves it only the session time.
        const std::vector<core::Answer>& counted =
            alreadyCounted(deckUuid, number) ? after : before;
        writeEphemeralForRecordAnswer(deckUuid, after, counted, answeredAt, delta);
        // Runs for any live deck, whether or not a rebuild counted the answer.
        writePersistedForRecordAnswer(deckUuid, answeredAt, delta);
    });
}

void StatsWriter::onSetAnswerCorrectness(std::string deckUuid,
                                         std::vector<core::Answer> historyAfter,
                                         std::vector<core::Answer> historyBefore) {
    const std::uint64_t number = numberHook({&deckUuid});
    enqueueHook([this, deckUuid = std::move(deckUuid), after = std::move(historyAfter),
                 before = std::move(historyBefore), number] {
        if (deckIsLive(deckUuid) && !alreadyCounted(deckUuid, number)) {
            recomputeEphemeral(deckUuid, after, before);
        }
    });
}

void StatsWriter::onCancelAnswer(core::Answer cancelledAnswer, std::string deckUuid,
                                 std::vector<core::Answer> historyAfter,
                                 std::vector<core::Answer> historyBefore) {
    const std::uint64_t number = numberHook({&deckUuid});
    enqueueHook([this, cancelled = std::move(cancelledAnswer), deckUuid = std::move(deckUuid),
                 after = std::move(historyAfter), before = std::move(historyBefore), number] {
        if (!deckIsLive(deckUuid)) {
            return;
        }
        // The ephemeral rows are skipped once a rebuild counted the cancellation, but the
        // persisted monthly count below is lowered either way.
        if (!alreadyCounted(deckUuid, number)) {
            recomputeEphemeral(deckUuid, after, before);
        }
        writePersistedForCancelAnswer(deckUuid, cancelled.timestamp);
    });
}

// --- Steps --------------------------------------------------------------------

bool StatsWriter::deckIsLive(const std::string& deckUuid) {
    // Looks the deck up including deleted ones; a missing deck and a deleted one both count as not
    // live, so hooks for them write nothing.
    const std::optional<db::Deck> deck =
        m_database.deckDao().getDeckByUuidIncludingDeleted(deckUuid);
    return deck && !deck->deletedAt;
}

db::EphemeralDailyStat StatsWriter::getOrCreateDailyStat(const std::string& deckUuid,
                                                         const std::string& day) {
    // A range from `day` to `day` returns at most that day's row; without one, a zero row is
    // returned, which the caller's upsert then creates.
    std::vector<db::EphemeralDailyStat> rows =
        m_database.statsDao().getEphemeralDailyStatsByRange(deckUuid, day, day);
    if (rows.empty()) {
        return db::EphemeralDailyStat{deckUuid, day, 0, 0, 0, std::nullopt, 0.0};
    }
    return std::move(rows.front());
}

db::EphemeralMonthlyStat StatsWriter::getOrCreateMonthlyStat(const std::string& deckUuid,
                                                             const std::string& month) {
    std::vector<db::EphemeralMonthlyStat> rows =
        m_database.statsDao().getEphemeralMonthlyStatsByRange(deckUuid, month, month);
    if (rows.empty()) {
        return db::EphemeralMonthlyStat{deckUuid, month, 0, 0, 0, 0.0};
    }
    return std::move(rows.front());
}

void StatsWriter::incrementNewPhrases(const std::string& deckUuid, core::UtcMicros createdAt,
                                      std::int64_t delta) {
    db::StatsDao& stats = m_database.statsDao();
    db::EphemeralDailyStat daily = getOrCreateDailyStat(deckUuid, core::localDayKey(createdAt));
    // Floored at 0: a delete against a zero count gives 0 + (-1) → 0, not -1.
    daily.nNewPhrases = std::max<std::int64_t>(0, daily.nNewPhrases + delta);
    stats.upsertEphemeralDailyStat(daily);
    db::EphemeralMonthlyStat monthly =
        getOrCreateMonthlyStat(deckUuid, core::utcMonthKey(createdAt));
    monthly.nNewPhrases = std::max<std::int64_t>(0, monthly.nNewPhrases + delta);
    stats.upsertEphemeralMonthlyStat(monthly);
}

void StatsWriter::addContributions(const std::string& deckUuid,
                                   const Contributions& contributions) {
    db::StatsDao& stats = m_database.statsDao();
    for (const auto& [day, c] : contributions.days) {
        db::EphemeralDailyStat row = getOrCreateDailyStat(deckUuid, day);
        row.nAnswers += c.nAnswers;
        row.nCorrectAnswers += c.nCorrectAnswers;
        // A missing session duration counts as 0 before the contribution's seconds are added.
        row.sessionDurationSeconds = row.sessionDurationSeconds.value_or(0) + c.durationSeconds;
        row.learnedPhraseQuantity += c.lpqDelta;
        stats.upsertEphemeralDailyStat(row);
    }
    for (const auto& [month, c] : contributions.months) {
        db::EphemeralMonthlyStat row = getOrCreateMonthlyStat(deckUuid, month);
        row.nAnswers += c.nAnswers;
        row.nCorrectAnswers += c.nCorrectAnswers;
        row.learnedPhraseQuantity += c.lpqDelta;
        stats.upsertEphemeralMonthlyStat(row);
    }
}

namespace {

// Counts lowered by a contribution, each kept in range: answers at least 0,
// correct answers between 0 and the answers.
template <typename Row>
void lowerCounts(Row& row, std::int64_t answers, std::int64_t correctAnswers) {
    // Example: answers 4 - 1 = 3 and correct answers 4 - 0 = 4 give 3 and min(3, 4) = 3; answers 2
    // - 5 = -3 become 0, and the correct answers then become 0 too.
    row.nAnswers = std::max<std::int64_t>(0, answers);
    row.nCorrectAnswers = std::min(row.nAnswers, std::max<std::int64_t>(0, correctAnswers));
}

}  // namespace

void StatsWriter::subtractContributions(const std::string& deckUuid,
                                        const Contributions& contributions) {
    db::StatsDao& stats = m_database.statsDao();
    for (const auto& [day, c] : contributions.days) {
        db::EphemeralDailyStat row = getOrCreateDailyStat(deckUuid, day);
        lowerCounts(row, row.nAnswers - c.nAnswers, row.nCorrectAnswers - c.nCorrectAnswers);
        // Floored at 0 like the counts; the learned quantity below is subtracted without a floor.
        row.sessionDurationSeconds =
            std::max<std::int64_t>(0, row.sessionDurationSeconds.value_or(0) - c.durationSeconds);
        row.learnedPhraseQuantity -= c.lpqDelta;
        stats.upsertEphemeralDailyStat(row);
    }
    for (const auto& [month, c] : contributions.months) {
        db::EphemeralMonthlyStat row = getOrCreateMonthlyStat(deckUuid, month);
        lowerCounts(row, row.nAnswers - c.nAnswers, row.nCorrectAnswers - c.nCorrectAnswers);
        row.learnedPhraseQuantity -= c.lpqDelta;
        stats.upsertEphemeralMonthlyStat(row);
    }
}

void StatsWriter::writeEphemeralForRecordAnswer(const std::string& deckUuid,
                                                const std::vector<core::Answer>& historyAfter,
                                                const std::vector<core::Answer>& historyBefore,
                                                core::UtcMicros answeredAt, std::int64_t delta) {
    db::StatsDao& stats = m_database.statsDao();
    const std::string answerDay = core::localDayKey(answeredAt);
    const Contributions before = Contributions::of(historyBefore);
    const Contributions after = Contributions::of(historyAfter);
    // The answer's day is kept even when its counts did not change, because its row still has to
    // take the session delta.
    for (const PeriodChange& change : changedPeriods(before.days, after.days, answerDay)) {
        db::EphemeralDailyStat row = getOrCreateDailyStat(deckUuid, change.key);
        // The row moves by the difference between the history's contribution after and before, so
        // what other phrases added to the row stays.
        row.nAnswers = row.nAnswers + change.after.nAnswers - change.before.nAnswers;
        row.nCorrectAnswers =
            row.nCorrectAnswers + change.after.nCorrectAnswers - change.before.nCorrectAnswers;
        row.learnedPhraseQuantity =
            row.learnedPhraseQuantity + change.after.lpqDelta - change.before.lpqDelta;
        // The session time of an answer is the deck-level increment, credited
        // to the answer's day only, not the history's own durations.
        if (change.key == answerDay) {
            row.sessionDurationSeconds = row.sessionDurationSeconds.value_or(0) + delta;
        }
        stats.upsertEphemeralDailyStat(row);
    }
    for (const PeriodChange& change : changedPeriods(before.months, after.months, std::nullopt)) {
        db::EphemeralMonthlyStat row = getOrCreateMonthlyStat(deckUuid, change.key);
        row.nAnswers = row.nAnswers + change.after.nAnswers - change.before.nAnswers;
        row.nCorrectAnswers =
            row.nCorrectAnswers + change.after.nCorrectAnswers - change.before.nCorrectAnswers;
        row.learnedPhraseQuantity =
            row.learnedPhraseQuantity + change.after.lpqDelta - change.before.lpqDelta;
        stats.upsertEphemeralMonthlyStat(row);
    }
}

void StatsWriter::recomputeEphemeral(const std::string& deckUuid,
                                     const std::vector<core::Answer>& historyAfter,
                                     const std::vector<core::Answer>& historyBefore) {
    db::StatsDao& stats = m_database.statsDao();
    const Contributions before = Contributions::of(historyBefore);
    const Contributions after = Contributions::of(historyAfter);
    // Session times stay: correcting or cancelling an answer never lowers them.
    for (const PeriodChange& change : changedPeriods(before.days, after.days, std::nullopt)) {
        db::EphemeralDailyStat row = getOrCreateDailyStat(deckUuid, change.key);
        // The difference is applied through lowerCounts, so a correction that lowers the counts
        // keeps answers at least 0 and correct answers between 0 and the answers.
        lowerCounts(
            row, row.nAnswers + change.after.nAnswers - change.before.nAnswers,
            row.nCorrectAnswers + change.after.nCorrectAnswers - change.before.nCorrectAnswers);
        row.learnedPhraseQuantity =
            row.learnedPhraseQuantity + change.after.lpqDelta - change.before.lpqDelta;
        stats.upsertEphemeralDailyStat(row);
    }
    for (const PeriodChange& change : changedPeriods(before.months, after.months, std::nullopt)) {
        db::EphemeralMonthlyStat row = getOrCreateMonthlyStat(deckUuid, change.key);
        lowerCounts(
            row, row.nAnswers + change.after.nAnswers - change.before.nAnswers,
            row.nCorrectAnswers + change.after.nCorrectAnswers - change.before.nCorrectAnswers);
        row.learnedPhraseQuantity =
            row.learnedPhraseQuantity + change.after.lpqDelta - change.before.lpqDelta;
        stats.upsertEphemeralMonthlyStat(row);
    }
}

void StatsWriter::writePersistedForRecordAnswer(const std::string& deckUuid,
                                                core::UtcMicros answeredAt, std::int64_t delta) {
    db::StatsDao& stats = m_database.statsDao();
    // Persisted rows are keyed by UTC month only; no daily persisted row is written.
    const std::string month = core::utcMonthKey(answeredAt);
    std::optional<db::PersistedMonthlyStat> record =
        stats.getPersistedMonthlyStatByDeckAndMonth(deckUuid, month);
    if (!record) {
        // A new record starts from this one answer and its session delta, and its outbox item
        // carries base version 0; an update below carries the version the record was read with.
        const db::PersistedMonthlyStat created{
            m_newUuid(), deckUuid, month, 1, delta, m_database.clock().now(), 1, std::nullopt};
        stats.createPersistedMonthlyStat(created);
        enqueuePersistedStatOutbox(created, 0);
        return;
    }
    // An update adds one answer and the session delta to the stored record, then queues it with
    // its stored version as base.
    record->nAnswers += 1;
    record->sessionDurationSeconds += delta;
    stats.upsertPersistedMonthlyStat(*record);
    enqueuePersistedStatOutbox(*record, record->version);
}

void StatsWriter::writePersistedForCancelAnswer(const std::string& deckUuid,
                                                core::UtcMicros answeredAt) {
    db::StatsDao& stats = m_database.statsDao();
    std::optional<db::PersistedMonthlyStat> record =
        stats.getPersistedMonthlyStatByDeckAndMonth(deckUuid, core::utcMonthKey(answeredAt));
    // A cancellation in a month without a persisted record changes nothing and queues nothing.
    if (!record) {
        return;
    }
    // Example: 5 answers become 4, while 0 answers give -1, which is clamped to 0.
    record->nAnswers = std::clamp<std::int64_t>(record->nAnswers - 1, 0,
                                                std::max<std::int64_t>(0, record->nAnswers));
    stats.upsertPersistedMonthlyStat(*record);
    enqueuePersistedStatOutbox(*record, record->version);
}

void StatsWriter::enqueuePersistedStatOutbox(const db::PersistedMonthlyStat& record,
                                             std::int64_t baseVersion) {
    db::OutboxItem item;
    // Each write gets its own mutation UUID, while objectUuid stays the record's UUID, so every
    // item for a month names the same object.
    item.mutationUuid = m_newUuid();
    item.objectUuid = record.persistedMonthlyStatUuid;
    item.objectType = kPersistedStatObjectType;
    // The item carries the whole record as serialized at this point, not only the change.
    item.objectData = protocol::serializePersistedMonthlyStatToProto3Json(record);
    item.baseVersion = baseVersion;
    item.queuedAt = m_database.clock().now();
    // insertOrReplace stores the item in the database the hook's transaction is working on.
    db::insertOrReplace(m_database, item);
}

}  // namespace mivor::app
