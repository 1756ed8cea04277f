#pragma once

// The interface's client of the per-deck search history that the worker
// keeps. It encodes the history values into the texts the worker stores,
// keeps the writes of one entry (deck, query, source) in the order they were
// queued, lets a recovery wait until the writes it depends on have landed,
// and holds the one delayed action (recording the deck search) that a
// search screen arms while the user types. The application makes one and
// hands it to every search screen. Interface thread only.
//
// Writes never fail their caller: a write that times out or cannot be sent
// is logged ("SearchHistoryController: write failed: <failure>") and counts
// as finished, so the writes queued after it go on. A write still waiting
// for its turn when the controller is destroyed is never sent (logged the
// same way): the client may be gone by then.

#include "core/clock.h"
#include "ui/common/one_shot.h"
#include "ui/controllers/search_history_model.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace mivor::ui {

class BackendClientBase;
class UiTimer;
class UiTimerFactory;

// What a lookup for recovery found: both absent, or both present.
struct SearchHistoryLookup {
    std::optional<SearchHistoryRecord> record;
    std::optional<SearchSourceKey> resolvedSource;
};

// The deck's latest entry: all absent, or all present.
struct SearchHistoryLatest {
    std::optional<std::string> query;
    std::optional<SearchHistoryRecord> record;
    std::optional<SearchSourceKey> resolvedSource;
};

class SearchHistoryController {
public:
    static constexpr std::chrono::milliseconds kDeckRecordDelay{5000};

    // `client`, `clock` and `timers` must outlive the controller; the clock
    // stamps the records (microseconds since the epoch).
    SearchHistoryController(BackendClientBase& client, const core::Clock& clock, UiTimerFactory& timers);
    ~SearchHistoryController();

    SearchHistoryController(const SearchHistoryController&) = delete;
    SearchHistoryController& operator=(const SearchHistoryController&) = delete;

    // Queues the full write of one entry, stamped now. A position or grep
    // context that cannot be encoded fails the write (logged).
    void record(std::string deckUuid, std::string query, std::string resultSignature,
                std::optional<SearchScrollPosition> scrollPosition, SearchSourceKey source,
                std::optional<GrepAux> grepAux = std::nullopt);
    // Queues a change of the entry's scroll position only (none clears it);
    // the worker creates no entry.
    void updateScrollPosition(std::string deckUuid, std::string query,
                              std::optional<SearchScrollPosition> scrollPosition, SearchSourceKey source);
    // The same, completing when the write has been answered or has failed.
    // Never fails.
    OneShot<bool> flushPendingScroll(std::string deckUuid, std::string query,
                                     std::optional<SearchScrollPosition> scrollPosition, SearchSourceKey source);

    // Makes `action` the pending deck record and (re)starts its 5 s timer;
    // a pending action from before is dropped.
    void arm(std::function<void()> action);
    // Runs the pending action now, if any, and stops the timer.
    void flushAndCancel();
    // Drops the pending action and stops the timer.
    void cancel();
    bool isArmed() const { return static_cast<bool>(m_pendingDeckRecord); }

    // The entry of (deck, query, source), or with no source the query's most
    // recently used one, after the writes queued so far that it depends on
    // have finished. `touch` makes the entry the deck's most recent. Throws
    // what the worker client throws (a time-out, a refused send).
    QCoro::Task<SearchHistoryLookup> lookupForRecovery(std::string deckUuid, std::string query,
                                                       std::optional<SearchSourceKey> source, bool touch = true);
    // The deck's most recently used entry and its query, after the deck's
    // queued writes. Throws like lookupForRecovery.
    QCoro::Task<SearchHistoryLatest> lookupLatestForRecovery(std::string deckUuid);

    // Keys with a write in flight (for tests).
    std::size_t pendingWriteCount() const { return m_pendingWrites->size(); }

private:
    using WriteMap = std::map<std::string, OneShot<bool>>;

    OneShot<bool> enqueueWrite(std::string key, std::function<QCoro::Task<void>()> write);
    std::vector<OneShot<bool>> pendingWithPrefix(const std::string& prefix) const;

    BackendClientBase* m_client;
    const core::Clock* m_clock;
    // Shared with the queued writes, which may end after the controller.
    std::shared_ptr<WriteMap> m_pendingWrites = std::make_shared<WriteMap>();
    std::unique_ptr<UiTimer> m_deckRecordTimer;
    std::function<void()> m_pendingDeckRecord;
};

}  // namespace mivor::ui
