#pragma once

// Keeps a deck's daily and monthly statistics rows and its synchronised
// monthly record current after each committed phrase change. The phrase use
// cases call a hook after their commit and do not wait for it: the hook puts
// a job on a serial queue and returns at once. Jobs run one at a time, in
// call order, each after a yield to the loop (so a long drain lets requests
// in between); a job reads rows and writes them back in separate statements,
// so the queue is what keeps one hook's update from being lost to another's.
// A job's statements run in one transaction, committed once at its end.
//
// A job never reports a failure: whatever fails inside it (a deck read, a key
// the storage refuses, a constraint, the outbox write) ends the job at that
// step, rows written before it stay written (its transaction still commits
// them), and the next job runs. The recalculation of the statistics rebuilds
// whatever a job left incomplete.
//
// Rows that a change leaves as they are (a period whose contribution is the
// same before and after, other than the answer's own day) are neither read
// nor written, so the work per hook follows the periods that change rather
// than the length of the history.
//
// One writer per worker, created by the composition root; it and its
// database must stay alive while its loop runs. Worker thread only.

#include "core/answer_history.h"
#include "core/async/serial_queue.h"
#include "core/utc_time.h"
#include "database/mivor_database.h"
#include "database/rows/ephemeral_daily_stat.h"
#include "database/rows/ephemeral_monthly_stat.h"
#include "database/rows/persisted_monthly_stat.h"
#include "database/rows/phrase.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace mivor::app {

class StatsWriter {
public:
    // Gives a new version 7 UUID text (record identities, mutation ids).
    using UuidGenerator = std::function<std::string()>;

    // Jobs run on `executor`, whose io_context must have the worker kernel
    // (throws StateError at once when it has none). The current time comes
    // from the database's clock.
    StatsWriter(db::MivorDatabase& database, UuidGenerator newUuid, asio::any_io_executor executor);
    // Jobs still queued then do nothing when they run.
    ~StatsWriter();
    StatsWriter(const StatsWriter&) = delete;
    StatsWriter& operator=(const StatsWriter&) = delete;

    // --- Hooks: each queues its job and returns; none throws. --------------

    // One more new phrase on the local day and UTC month of its creation.
    void onPhraseCreate(db::Phrase phrase);

    // One new phrase less (never below 0) and the history's contributions
    // taken away from the phrase's deck.
    void onPhraseDelete(std::vector<core::Answer> historyBeforeDelete,
                        db::Phrase phraseBeforeDelete);

    // When the deck changed: the new-phrase count and contributions move from
    // the old deck to the new one; a missing or deleted deck is left out.
    void onPhraseUpdate(std::vector<core::Answer> history, db::Phrase phraseAfter,
                        db::Phrase phraseBefore);

    // The difference of the two histories' contributions, the deck-level
    // session increment (computeSessionDurationDelta after
    // previousDeckLastAnsweredAt) on the answer's local day, then the month's
    // synchronised record (+1 answer, + the increment), queued in the outbox.
    void onRecordAnswer(std::string deckUuid, std::vector<core::Answer> historyAfter,
                        std::vector<core::Answer> historyBefore, core::UtcMicros answeredAt,
                        std::optional<core::UtcMicros> previousDeckLastAnsweredAt);

    // The difference of the two histories' contributions, counts kept in
    // range; session times unchanged.
    void onSetAnswerCorrectness(std::string deckUuid, std::vector<core::Answer> historyAfter,
                                std::vector<core::Answer> historyBefore);

    // As onSetAnswerCorrectness, then one answer less (never below 0) in the
    // synchronised record of the cancelled answer's UTC month, when there is
    // one, queued in the outbox even when it stays at 0.
    void onCancelAnswer(core::Answer cancelledAnswer, std::string deckUuid,
                        std::vector<core::Answer> historyAfter,
                        std::vector<core::Answer> historyBefore);

    // --- Waiting ------------------------------------------------------------

    // Completes once every hook called before or during the wait has
    // finished. For tests and the statistics recalculation.
    asio::awaitable<void> whenIdle();

    // Runs `job` on the hook queue: after every hook called before it has
    // finished and before any hook called after it starts, so a job that
    // suspends still never interleaves with a hook. Completes when the job
    // ends; the job's failure is rethrown to the caller (unlike a hook's).
    // For the statistics rebuild.
    asio::awaitable<void> runExclusive(std::function<asio::awaitable<void>()> job);

    // Hooks called and not yet finished.
    std::size_t pendingHooks() const noexcept { return m_shared->pending; }

    // --- Rebuilds -------------------------------------------------------------

    // The number of the last hook called.
    std::uint64_t hookMark() const noexcept { return m_hooksCalled; }

    // Whether a hook touching the deck's counts was called after `mark`.
    bool deckChangedSince(const std::string& deckUuid, std::uint64_t mark) const noexcept;

    // The deck's counts were just rebuilt from phrases read after every hook
    // up to `mark` was called and with none of the deck's called since: those
    // hooks still waiting change none of the deck's counts when they run.
    void countedThrough(const std::string& deckUuid, std::uint64_t mark);

private:
    struct Shared {
        bool alive = true;
        std::size_t pending = 0;
    };
    // What one history adds to each local day and each UTC month.
    struct Contributions;

    // Numbers the hook being called and notes it against the decks whose
    // counts it changes.
    std::uint64_t numberHook(std::initializer_list<const std::string*> deckUuids) noexcept;
    // Whether a rebuild already counted the deck's change of hook `number`.
    bool alreadyCounted(const std::string& deckUuid, std::uint64_t number) const noexcept;
    void enqueueHook(std::function<void()> body) noexcept;
    // Runs `body` in one transaction that commits whatever `body` wrote, also
    // when `body` fails (its failure is dropped). Throws only when the
    // transaction itself fails to begin or commit.
    void runInOneTransaction(const std::function<void()>& body);
    static asio::awaitable<void> runHook(std::shared_ptr<Shared> shared,
                                         std::function<void()> body);

    bool deckIsLive(const std::string& deckUuid);
    db::EphemeralDailyStat getOrCreateDailyStat(const std::string& deckUuid,
                                                const std::string& day);
    db::EphemeralMonthlyStat getOrCreateMonthlyStat(const std::string& deckUuid,
                                                    const std::string& month);
    void incrementNewPhrases(const std::string& deckUuid, core::UtcMicros createdAt,
                             std::int64_t delta);
    void addContributions(const std::string& deckUuid, const Contributions& contributions);
    void subtractContributions(const std::string& deckUuid, const Contributions& contributions);
    void writeEphemeralForRecordAnswer(const std::string& deckUuid,
                                       const std::vector<core::Answer>& historyAfter,
                                       const std::vector<core::Answer>& historyBefore,
                                       core::UtcMicros answeredAt, std::int64_t delta);
    void recomputeEphemeral(const std::string& deckUuid,
                            const std::vector<core::Answer>& historyAfter,
                            const std::vector<core::Answer>& historyBefore);
    void writePersistedForRecordAnswer(const std::string& deckUuid, core::UtcMicros answeredAt,
                                       std::int64_t delta);
    void writePersistedForCancelAnswer(const std::string& deckUuid, core::UtcMicros answeredAt);
    void enqueuePersistedStatOutbox(const db::PersistedMonthlyStat& record,
                                    std::int64_t baseVersion);

    db::MivorDatabase& m_database;
    UuidGenerator m_newUuid;
    std::shared_ptr<Shared> m_shared;
    core::async::SerialQueue m_queue;
    std::uint64_t m_hooksCalled = 0;
    // A hook that could not be noted against its decks counts as touching all.
    std::uint64_t m_lastUnnotedHook = 0;
    std::unordered_map<std::string, std::uint64_t> m_lastHookOfDeck;
    std::unordered_map<std::string, std::uint64_t> m_countedThrough;
};

}  // namespace mivor::app
