// The search-history client: one chain of writes per entry key (deck, U+0000,
// query, U+0000, stable id). A write starts when the write queued before it
// under the same key has finished, whatever its outcome; the map holds the
// last step of each chain and forgets it when that step ends, unless a later
// write took its place meanwhile.

#include "ui/controllers/search_history_controller.h"

#include "application/workers/dto/history_dto.h"
#include "core/app_logger.h"
#include "core/errors.h"
#include "ui/common/backend_client_base.h"
#include "ui/common/guarded_start.h"
#include "ui/common/ui_timer.h"

#include <exception>
#include <memory>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kSearchHistoryControllerLogger = "SearchHistoryController";

// The key layout puts a NUL after the deck and after the query. Because of that, a prefix scan for
// deck "ab" matches "ab\0…" but not "abc\0…", and a query prefix cannot run into a longer query.
std::string deckPrefix(const std::string& deckUuid) {
    return deckUuid + std::string(1, '\0');
}

std::string queryPrefix(const std::string& deckUuid, const std::string& query) {
    return deckPrefix(deckUuid) + query + std::string(1, '\0');
}

// The full key, one per deck, query and source. Writes under the same key are run in series.
std::string writeKey(const std::string& deckUuid, const std::string& query, const SearchSourceKey& source) {
    return queryPrefix(deckUuid, query) + source.stableId();
}

// A missing position stays missing instead of being encoded, so the request can tell "no position"
// from a stored one.
std::optional<std::string> encodedPosition(const std::optional<SearchScrollPosition>& position) {
    return position ? std::optional<std::string>(scrollPositionToJson(*position)) : std::nullopt;
}

// Waits for `previous` (which never fails), runs the write, logs its
// failure, and completes `step` in every case. A write whose turn comes
// after the controller is gone is not sent: the client it would use goes
// with the controller's owner.
QCoro::Task<void> runAfter(OneShot<bool> previous, std::weak_ptr<const void> controller,
                           std::function<QCoro::Task<void>()> write, OneShot<bool> step) {
    try {
        // A failure of `previous` is ignored, so a broken earlier step never stops the writes
        // queued after it.
        co_await previous;
    } catch (...) {
    }
    try {
        // The expiry of the write map's shared pointer is the sign that the controller is gone.
        // Throwing here takes the same logging path as a failed write.
        if (controller.expired()) {
            throw core::StateError("SearchHistoryController was disposed");
        }
        co_await write();
    } catch (...) {
        core::AppLogger::instance(kSearchHistoryControllerLogger)
            .warning("SearchHistoryController: write failed: " + core::failureText(std::current_exception()));
    }
    // Completing `step` in every case lets the next write on the key start. It also releases any
    // lookup waiting on it and clears the map entry.
    step.complete(true);
}

// The completions are awaited one after another and their failures are ignored. The call ends only
// after all of them have finished.
QCoro::Task<void> awaitAll(std::vector<OneShot<bool>> completions) {
    for (auto& completion : completions) {
        try {
            co_await completion;
        } catch (...) {
        }
    }
}

// A missing signature becomes an empty string. The scroll position and grep data are decoded only
// when present and are otherwise left unset.
SearchHistoryRecord decodedRecord(const std::optional<std::string>& signature, const std::optional<std::string>& scroll,
                                  const std::optional<std::string>& grepAux) {
    SearchHistoryRecord record;
    record.resultSignature = signature.value_or(std::string());
    if (scroll) {
        record.scrollPosition = scrollPositionFromJson(*scroll);
    }
    if (grepAux) {
        record.grepAux = grepAuxFromJson(*grepAux);
    }
    return record;
}

}  // namespace

SearchHistoryController::SearchHistoryController(BackendClientBase& client, const core::Clock& clock,
                                                 UiTimerFactory& timers)
    : m_client(&client), m_clock(&clock), m_deckRecordTimer(timers.createTimer()) {}

SearchHistoryController::~SearchHistoryController() = default;

// Chains the write behind the key's current last step. For example, write A then write B on key K:
// the map holds A, then B, and B starts only after A completes. When A completes, the entry is B,
// so it stays; when B completes, the entry is erased.
OneShot<bool> SearchHistoryController::enqueueWrite(std::string key, std::function<QCoro::Task<void>()> write) {
    OneShot<bool> previous;
    if (const auto found = m_pendingWrites->find(key); found != m_pendingWrites->end()) {
        previous = found->second;
    } else {
        // With no chain under the key, `previous` is already complete, so the write can start at
        // once.
        previous.complete(true);
    }
    OneShot<bool> step;
    (*m_pendingWrites)[key] = step;
    // The completion may fire after the controller is destroyed, so the callback holds only a weak
    // pointer and does nothing once the map is gone.
    std::weak_ptr<WriteMap> writes = m_pendingWrites;
    step.whenDone([writes, key, step] {
        const std::shared_ptr<WriteMap> map = writes.lock();
        if (!map) {
            return;
        }
        const auto found = map->find(key);
        // The entry is erased only if it is still this step. A later write that replaced it keeps
        // its place, so its waiters can still find it.
        if (found != map->end() && found->second.sameAs(step)) {
            map->erase(found);
        }
    });
    // The map's shared pointer is passed as a weak_ptr<const void>. runAfter checks it only for
    // expiry, to skip the write once the controller is gone.
    startGuarded(runAfter(std::move(previous), m_pendingWrites, std::move(write), step), kSearchHistoryControllerLogger,
                 "SearchHistoryController: write");
    return step;
}

void SearchHistoryController::record(std::string deckUuid, std::string query, std::string resultSignature,
                                     std::optional<SearchScrollPosition> scrollPosition, SearchSourceKey source,
                                     std::optional<GrepAux> grepAux) {
    // The clock is read when the call is made, not when the queued write finally runs, so a
    // delayed write carries the time of the call.
    const std::int64_t nowMicros = m_clock->now();
    std::string key = writeKey(deckUuid, query, source);
    BackendClientBase* client = m_client;
    // Everything is captured by value, because the write may run long after this call returns and
    // the caller's strings are gone.
    enqueueWrite(std::move(key), [client, deckUuid, query, resultSignature, scrollPosition, source, grepAux,
                                  nowMicros]() -> QCoro::Task<void> {
        app::SearchHistoryRecordRequest request;
        request.deckUuid = deckUuid;
        request.query = query;
        request.source = source.stableId();
        request.resultSignature = resultSignature;
        request.scrollBlob = encodedPosition(scrollPosition);
        if (grepAux) {
            request.grepAuxBlob = grepAuxToJson(*grepAux);
        }
        request.nowMs = nowMicros;
        // The coroutine takes the client and request as parameters, so its own frame owns them. It
        // no longer depends on the enclosing lambda's captures staying alive.
        return [](BackendClientBase* c, app::SearchHistoryRecordRequest r) -> QCoro::Task<void> {
            co_await c->send(std::move(r));
        }(client, std::move(request));
    });
}

void SearchHistoryController::updateScrollPosition(std::string deckUuid, std::string query,
                                                   std::optional<SearchScrollPosition> scrollPosition,
                                                   SearchSourceKey source) {
    // The completion is discarded. The update still queues under the same key as record, so it
    // runs after any pending record for that entry.
    static_cast<void>(flushPendingScroll(std::move(deckUuid), std::move(query), std::move(scrollPosition),
                                         std::move(source)));
}

OneShot<bool> SearchHistoryController::flushPendingScroll(std::string deckUuid, std::string query,
                                                          std::optional<SearchScrollPosition> scrollPosition,
                                                          SearchSourceKey source) {
    std::string key = writeKey(deckUuid, query, source);
    BackendClientBase* client = m_client;
    // Only the scroll blob is sent. The signature and grep data stored for the entry are left as
    // they are.
    return enqueueWrite(std::move(key), [client, deckUuid, query, scrollPosition, source]() -> QCoro::Task<void> {
        app::SearchHistoryUpdateScrollRequest request;
        request.deckUuid = deckUuid;
        request.query = query;
        request.source = source.stableId();
        request.scrollBlob = encodedPosition(scrollPosition);
        return [](BackendClientBase* c, app::SearchHistoryUpdateScrollRequest r) -> QCoro::Task<void> {
            co_await c->send(std::move(r));
        }(client, std::move(request));
    });
}

// Re-arming stops the timer and replaces the pending action, so only the last action armed before
// the delay runs out is carried out.
void SearchHistoryController::arm(std::function<void()> action) {
    m_deckRecordTimer->stop();
    m_pendingDeckRecord = std::move(action);
    m_deckRecordTimer->start(kDeckRecordDelay, [this] {
        // The action is cleared before it is called. An action that arms a new one while running
        // keeps the new one instead of wiping it.
        std::function<void()> due = std::exchange(m_pendingDeckRecord, {});
        callGuarded(due, kSearchHistoryControllerLogger, "SearchHistoryController: deck record");
    });
}

// Runs the pending action at once, if there is one, instead of waiting for the timer. Afterwards
// nothing is left to fire.
void SearchHistoryController::flushAndCancel() {
    m_deckRecordTimer->stop();
    std::function<void()> action = std::exchange(m_pendingDeckRecord, {});
    if (action) {
        callGuarded(action, kSearchHistoryControllerLogger, "SearchHistoryController: deck record");
    }
}

// Drops the pending action without running it.
void SearchHistoryController::cancel() {
    m_deckRecordTimer->stop();
    m_pendingDeckRecord = {};
}

// The map is ordered, so every key starting with `prefix` sits in one run beginning at
// lower_bound. The scan stops at the first key without the prefix.
std::vector<OneShot<bool>> SearchHistoryController::pendingWithPrefix(const std::string& prefix) const {
    std::vector<OneShot<bool>> found;
    for (auto it = m_pendingWrites->lower_bound(prefix); it != m_pendingWrites->end() && it->first.starts_with(prefix);
         ++it) {
        found.push_back(it->second);
    }
    return found;
}

QCoro::Task<SearchHistoryLookup> SearchHistoryController::lookupForRecovery(std::string deckUuid, std::string query,
                                                                            std::optional<SearchSourceKey> source,
                                                                            bool touch) {
    // With a source, only that entry's chain is awaited. Without one, every source's chain under
    // this deck and query is awaited.
    std::vector<OneShot<bool>> waits;
    if (source) {
        if (const auto found = m_pendingWrites->find(writeKey(deckUuid, query, *source));
            found != m_pendingWrites->end()) {
            waits.push_back(found->second);
        }
    } else {
        waits = pendingWithPrefix(queryPrefix(deckUuid, query));
    }
    BackendClientBase* client = m_client;
    app::SearchHistoryLookupRequest request;
    request.deckUuid = deckUuid;
    request.query = query;
    if (source) {
        request.source = source->stableId();
    }
    request.touch = touch;
    // The time is taken before the wait, so a touch carries the moment of the call.
    request.nowMs = m_clock->now();
    // Waiting first makes the lookup see every write queued before it for the matching keys.
    co_await awaitAll(std::move(waits));
    const app::SearchHistoryLookupResponse response = co_await client->send(std::move(request));
    SearchHistoryLookup result;
    // A found entry without a source id, or with one that does not parse, gives an empty result;
    // the unparsed case also logs a warning.
    if (response.found && response.sourceStableId) {
        std::optional<SearchSourceKey> parsed = sourceKeyFromStableId(*response.sourceStableId);
        if (!parsed) {
            core::AppLogger::instance(kSearchHistoryControllerLogger)
                .warning("SearchHistoryController: unrecognised source stableId: " + *response.sourceStableId);
            co_return result;
        }
        result.record = decodedRecord(response.resultSignature, response.scrollBlob, response.grepAuxBlob);
        result.resolvedSource = std::move(parsed);
    }
    co_return result;
}

QCoro::Task<SearchHistoryLatest> SearchHistoryController::lookupLatestForRecovery(std::string deckUuid) {
    // Waits for every pending write of the deck, whatever its query or source, since any of them
    // may become the latest.
    std::vector<OneShot<bool>> waits = pendingWithPrefix(deckPrefix(deckUuid));
    BackendClientBase* client = m_client;
    app::SearchHistoryLookupLatestRequest request;
    request.deckUuid = deckUuid;
    co_await awaitAll(std::move(waits));
    const app::SearchHistoryLookupLatestResponse response = co_await client->send(std::move(request));
    SearchHistoryLatest result;
    // The query, record and source are filled in only together, when the response has all of them
    // and the source parses. Otherwise the result stays empty.
    if (response.found && response.query && response.sourceStableId) {
        std::optional<SearchSourceKey> parsed = sourceKeyFromStableId(*response.sourceStableId);
        if (!parsed) {
            core::AppLogger::instance(kSearchHistoryControllerLogger)
                .warning("SearchHistoryController: lookupLatestForRecovery \u2014 unrecognised source stableId: " +
                         *response.sourceStableId);
            co_return result;
        }
        result.query = response.query;
        result.record = decodedRecord(response.resultSignature, response.scrollBlob, response.grepAuxBlob);
        result.resolvedSource = std::move(parsed);
    }
    co_return result;
}

}  // namespace mivor::ui
