#pragma once

// The input history of a deck: what the user typed (search queries, answers,
// added and edited phrases, drafts), stored in text_history_items and
// exchanged with the service per deck, so the history pop-ups offer it on
// every device of the user.
//
// An exchange retrieves the service's items and merges them, then submits
// every stored item of the deck. Exchanges caused by typing are debounced per
// deck: a deck has at most one pending 30-second timer, on the kernel's
// scheduler of the loop that armed it.

#include "core/app_logger.h"
#include "core/async/scheduler.h"
#include "core/utc_time.h"
#include "database/mivor_database.h"
#include "database/rows/text_history_item.h"
#include "protocol/api_client.h"

#include "protocol/messages/input_history.pb.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mivor::protocol {

// Lives on the worker's loop thread, like the database it writes; every
// operation must be called there. The API client, database and logger must
// outlive it, and so must the loop any timer was armed on, unless the object
// goes first (its destructor cancels the pending timers).
class UserTextHistorySync {
public:
    static constexpr std::chrono::seconds kDebounceDelay{30};

    UserTextHistorySync(ApiClient& api, db::MivorDatabase& database, core::AppLogger& logger);
    ~UserTextHistorySync();

    UserTextHistorySync(const UserTextHistorySync&) = delete;
    UserTextHistorySync& operator=(const UserTextHistorySync&) = delete;

    // Stores one entry typed on this device (the settings' device UUID, made
    // on first need), in one transaction with the clean-up of this device's
    // drafts: a pending draft keeps only the newest one, an added phrase
    // removes them all. Then trims the deck to its newest 100 entries.
    // Throws FormatException "content is not valid UTF-8" (or "cue ...")
    // before anything is written, even the device UUID; and the database's
    // failures (both texts empty, a text over 1000 characters, an unknown
    // deck).
    void recordItem(const std::string& content, const std::string& cue,
                    const std::string& deckUuid, input_history::v1::HistoryType historyType,
                    core::UtcMicros updatedAt);

    // Immediate: cancels the deck's pending timer, then, unless
    // `onlyIfPending` is set and none was pending, runs the deck's exchange
    // and completes with it. Otherwise (re)arms the deck's timer for
    // kDebounceDelay and completes at once; when it fires, the exchange runs
    // in the background. Never fails because of the exchange.
    asio::awaitable<void> syncDeck(std::string deckUuid, bool immediate, bool onlyIfPending);

    // Cancels every pending timer, runs those decks' exchanges concurrently
    // and completes when all have ended.
    asio::awaitable<void> flushAll();

    // Cancels every pending timer without running its exchange; an exchange
    // already started runs on.
    void cancelAll();

    // The deck's stored entries, newest first. Throws the database's failures.
    std::vector<db::TextHistoryItem> getItemsForDeck(const std::string& deckUuid);

    // Decks with a pending timer, in id order.
    std::vector<std::string> pendingDecks() const;

private:
    struct Pending {
        // Tells a timer that fired after being replaced or cancelled (its
        // handler may already be queued) from the deck's current one.
        std::uint64_t serial = 0;
        core::async::TimerHandle timer;
    };

    // Removes the deck's pending timer and cancels it; false when none was.
    bool takePending(const std::string& deckUuid);
    void onTimerFired(const std::string& deckUuid, std::uint64_t serial);

    // Retrieve and merge, then submit; every failure is logged, none thrown.
    asio::awaitable<void> runExchange(std::string deckUuid);
    void mergeItems(const input_history::v1::RetrieveHistoryResponse& response);
    input_history::v1::SubmitHistoryRequest submissionFor(const std::string& deckUuid);

    ApiClient& m_api;
    db::MivorDatabase& m_database;
    core::AppLogger& m_logger;
    std::map<std::string, Pending> m_pending;
    std::uint64_t m_nextSerial = 1;
};

}  // namespace mivor::protocol
