// Recording, debouncing and exchanging the per-deck input history.
//
// Invariant: m_pending holds exactly the decks whose timer is armed and has
// not yet fired or been cancelled; the serial of an entry is unique, so a
// timer whose handler was already queued when it was replaced or cancelled
// finds another serial (or none) and does nothing.

#include "protocol/input_history/user_text_history_sync.h"

#include "core/async/one_shot.h"
#include "core/async/spawn_guarded.h"
#include "core/utf8_code_points.h"
#include "database/settings_dao.h"
#include "database/text_history_item_dao.h"

#include <asio/this_coro.hpp>

#include <exception>
#include <optional>
#include <set>
#include <utility>

namespace mivor::protocol {
namespace {

using input_history::v1::HistoryType;

// The text of a failure caught as anything.
std::string failureText(std::exception_ptr failure) {
    // Rethrowing is the only way to inspect an exception_ptr; anything not derived from
    // std::exception gets the fixed text.
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown failure";
    }
}

// Completes the shot when the coroutine that holds it ends, however it ends.
class CompleteOnExit {
public:
    explicit CompleteOnExit(core::async::OneShot<void> shot) : m_shot(std::move(shot)) {}
    // Completing in the destructor releases the waiter in flushAll whether the exchange returns,
    // throws, or its frame is destroyed early.
    ~CompleteOnExit() { m_shot.complete(); }
    CompleteOnExit(const CompleteOnExit&) = delete;
    CompleteOnExit& operator=(const CompleteOnExit&) = delete;

private:
    core::async::OneShot<void> m_shot;
};

}  // namespace

UserTextHistorySync::UserTextHistorySync(ApiClient& api, db::MivorDatabase& database,
                                         core::AppLogger& logger)
    : m_api(api), m_database(database), m_logger(logger) {}

// The pending timers' handlers capture this, so they are cancelled before the object goes.
UserTextHistorySync::~UserTextHistorySync() {
    cancelAll();
}

void UserTextHistorySync::recordItem(const std::string& content, const std::string& cue,
                                     const std::string& deckUuid, HistoryType historyType,
                                     core::UtcMicros updatedAt) {
    core::requireValidUtf8(content, "content");
    core::requireValidUtf8(cue, "cue");
    // Read outside the transaction, so the device UUID may be created even when the write below
    // fails.
    const std::string deviceUuid = m_database.settingsDao().getOrCreateDeviceUuid();
    const std::string& typeName = input_history::v1::HistoryType_Name(historyType);
    db::TextHistoryItemDao& items = m_database.textHistoryItemDao();
    // The upsert and the draft clean-up commit together or not at all; other history types leave
    // drafts alone.
    m_database.transaction([&] {
        items.upsertItem(content, cue, deckUuid, deviceUuid, typeName, updatedAt);
        if (historyType == input_history::v1::HISTORY_TYPE_PENDING_ADDED) {
            items.deleteStalePendingDrafts(deckUuid, deviceUuid);
        } else if (historyType == input_history::v1::HISTORY_TYPE_ADDED) {
            items.clearPendingDraft(deckUuid, deviceUuid);
        }
    });
    // Outside the transaction: a failure here leaves the new entry stored.
    items.enforceCapForDeck(deckUuid);
}

asio::awaitable<void> UserTextHistorySync::syncDeck(std::string deckUuid, bool immediate,
                                                    bool onlyIfPending) {
    if (immediate) {
        // Removing the entry first means a timer that fires during the exchange finds no entry and
        // starts no second exchange.
        const bool wasPending = takePending(deckUuid);
        if (!onlyIfPending || wasPending) {
            co_await runExchange(deckUuid);
        }
        co_return;
    }
    // The result is ignored: an old timer is simply replaced.
    takePending(deckUuid);
    // Captured so the timer's handler and the background exchange run on the loop that called
    // syncDeck.
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    const std::uint64_t serial = m_nextSerial++;
    // The handler acts only if the deck's entry still carries its serial: armed as 5 and re-armed
    // as 6, an already queued handler for 5 finds 6 and returns.
    auto fire = [this, deckUuid, serial, executor] {
        if (const auto found = m_pending.find(deckUuid);
            found == m_pending.end() || found->second.serial != serial) {
            return;
        }
        // Erased before spawning, so a syncDeck during the exchange arms a fresh timer and the map
        // holds only armed timers.
        m_pending.erase(deckUuid);
        core::async::spawnGuarded(executor, runExchange(deckUuid));
    };
    core::async::TimerHandle timer =
        core::async::schedulerOf(executor).schedule(executor, kDebounceDelay, std::move(fire));
    // takePending above removed any old entry, so this inserts; the handle is kept so cancelAll
    // and takePending can cancel it.
    m_pending.insert_or_assign(deckUuid, Pending{serial, std::move(timer)});
}

asio::awaitable<void> UserTextHistorySync::flushAll() {
    // Read before cancelAll, which empties the map.
    const std::vector<std::string> decks = pendingDecks();
    cancelAll();
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    std::vector<core::async::OneShot<void>> finished;
    finished.reserve(decks.size());
    for (const std::string& deckUuid : decks) {
        core::async::OneShot<void> done;
        finished.push_back(done);
        auto exchange = [this, deckUuid, done]() -> asio::awaitable<void> {
            const CompleteOnExit signal(done);
            co_await runExchange(deckUuid);
        };
        core::async::spawnGuarded(executor, std::move(exchange));
    }
    // Waiting in order costs nothing since all exchanges already run; the loop ends when the
    // slowest one has.
    for (const core::async::OneShot<void>& done : finished) {
        co_await done.wait();
    }
}

void UserTextHistorySync::cancelAll() {
    std::map<std::string, Pending> pending;
    // The map is emptied before any cancel, so anything run during cancellation sees no pending
    // decks.
    pending.swap(m_pending);
    for (auto& [deckUuid, entry] : pending) {
        entry.timer.cancel();
    }
}

std::vector<db::TextHistoryItem> UserTextHistorySync::getItemsForDeck(const std::string& deckUuid) {
    return m_database.textHistoryItemDao().getItemsForDeck(deckUuid);
}

std::vector<std::string> UserTextHistorySync::pendingDecks() const {
    std::vector<std::string> decks;
    decks.reserve(m_pending.size());
    for (const auto& [deckUuid, entry] : m_pending) {
        decks.push_back(deckUuid);
    }
    return decks;
}

bool UserTextHistorySync::takePending(const std::string& deckUuid) {
    const auto found = m_pending.find(deckUuid);
    if (found == m_pending.end()) {
        return false;
    }
    // Moved out before erase, which destroys the entry holding it.
    core::async::TimerHandle timer = std::move(found->second.timer);
    m_pending.erase(found);
    timer.cancel();
    return true;
}

asio::awaitable<void> UserTextHistorySync::runExchange(std::string deckUuid) {
    bool authenticated = false;
    try {
        authenticated = co_await m_api.isAuthenticated();
    } catch (...) {
        // The exchange never fails its caller; a token store that cannot
        // answer counts as logged out, and says so.
        m_logger.warning("Input history exchange skipped for deck " + deckUuid + ": " +
                         failureText(std::current_exception()));
        co_return;
    }
    if (!authenticated) {
        // Logged out is not a failure: nothing is logged and nothing exchanged.
        co_return;
    }

    // Pull and push fail separately: a failed pull still submits what is stored.
    try {
        const input_history::v1::RetrieveHistoryResponse retrieved =
            co_await m_api.retrieveHistory(deckUuid);
        mergeItems(retrieved);
    } catch (...) {
        m_logger.warning("Pull failed for deck " + deckUuid + ": " +
                         failureText(std::current_exception()));
    }

    try {
        // Submitting after the merge includes the service's items just merged.
        co_await m_api.submitHistory(submissionFor(deckUuid));
    } catch (...) {
        m_logger.warning("Push failed for deck " + deckUuid + ": " +
                         failureText(std::current_exception()));
    }
}

void UserTextHistorySync::mergeItems(const input_history::v1::RetrieveHistoryResponse& response) {
    // An empty response opens no transaction.
    if (response.items().empty()) {
        return;
    }
    // A set collects each deck once, whichever decks the response's items name.
    std::set<std::string> decks;
    for (const input_history::v1::TextHistoryItem& item : response.items()) {
        decks.insert(item.deck_uuid());
    }
    db::TextHistoryItemDao& items = m_database.textHistoryItemDao();
    m_database.transaction([&] {
        for (const input_history::v1::TextHistoryItem& item : response.items()) {
            const std::optional<std::string> deviceUuid =
                item.has_device_uuid() ? std::optional<std::string>(item.device_uuid())
                                       : std::nullopt;
            items.upsertItem(item.content(), item.cue(), item.deck_uuid(), deviceUuid,
                             input_history::v1::HistoryType_Name(item.history_type()),
                             item.updated_at());
        }
        // Run after all upserts so confirmed items anywhere in the response are seen before drafts
        // are removed.
        for (const std::string& deckUuid : decks) {
            items.deletePendingDraftsSupersededByConfirmed(deckUuid);
        }
        // The cap is applied after superseded drafts are gone, so they do not take places among
        // the kept entries.
        for (const std::string& deckUuid : decks) {
            items.enforceCapForDeck(deckUuid);
        }
    });
}

input_history::v1::SubmitHistoryRequest UserTextHistorySync::submissionFor(
    const std::string& deckUuid) {
    input_history::v1::SubmitHistoryRequest request;
    request.set_deck_uuid(deckUuid);
    for (const db::TextHistoryItem& stored : getItemsForDeck(deckUuid)) {
        input_history::v1::TextHistoryItem* item = request.add_items();
        item->set_deck_uuid(stored.deckUuid);
        HistoryType type = input_history::v1::HISTORY_TYPE_UNSPECIFIED;
        // Reset after a failed parse so the value never depends on what Parse left there; an
        // unknown stored name goes out as UNSPECIFIED.
        if (!input_history::v1::HistoryType_Parse(stored.historyType, &type)) {
            type = input_history::v1::HISTORY_TYPE_UNSPECIFIED;
        }
        item->set_history_type(type);
        item->set_content(stored.content);
        item->set_cue(stored.cue);
        item->set_updated_at(stored.updatedAt);
        // No stored device leaves the field unset, matching how mergeItems reads an absent device
        // UUID.
        if (stored.deviceUuid) {
            item->set_device_uuid(*stored.deviceUuid);
        }
    }
    return request;
}

}  // namespace mivor::protocol
