// The handlers of the per-deck input history: the items the history pop-ups
// show, recording an item, the exchanges with the service and the deck's
// latest search query.

#include "application/workers/backend_worker.h"

#include "application/usecases/input_history_use_cases.h"
#include "protocol/input_history/user_text_history_sync.h"

#include <string>
#include <utility>
#include <vector>

namespace mivor::app {

namespace {

// Items are converted field by field into the message type, moving the strings out of the by-value
// argument. Count and order stay the same.
std::vector<DisplayHistoryItem> toMessageItems(std::vector<protocol::DisplayHistoryItem> items) {
    std::vector<DisplayHistoryItem> converted;
    converted.reserve(items.size());
    for (protocol::DisplayHistoryItem& item : items) {
        converted.push_back(DisplayHistoryItem{.deckUuid = std::move(item.deckUuid),
                                               .content = std::move(item.content),
                                               .cue = std::move(item.cue),
                                               .time = item.time});
    }
    return converted;
}

// The content and cue of the deck's newest search query; empty texts when
// the deck has none.
std::pair<std::string, std::string> latestSearchQuery(protocol::UserTextHistorySync& history,
                                                      const std::string& deckUuid) {
    // Items keep their type as text, so the search-query type is compared by its generated enum
    // name rather than by its number.
    const std::string& searchQuery =
        input_history::v1::HistoryType_Name(input_history::v1::HISTORY_TYPE_SEARCH_QUERY);
    // The first matching item is returned, so the order of the deck's list decides which query
    // counts as newest.
    for (db::TextHistoryItem& item : history.getItemsForDeck(deckUuid)) {
        if (item.historyType == searchQuery) {
            return {std::move(item.content), std::move(item.cue)};
        }
    }
    // When nothing matches, content and cue are both empty, and the response is still a success.
    return {};
}

}  // namespace

void BackendWorker::handle(FetchLocalHistoryItemsRequest request) {
    db::MivorDatabase& db = database();
    protocol::UserTextHistorySync& history = userTextHistorySync();
    runner().run(
        std::move(request),
        [&db, &history](const FetchLocalHistoryItemsRequest& current) {
            // The items are read through both the database and the sync object, then converted
            // before being returned as the payload.
            return toMessageItems(getDisplayHistoryItems(db, current.deckUuid, history));
        },
        [](FetchLocalHistoryItemsResponse& response, std::vector<DisplayHistoryItem> items) {
            response.items = std::move(items);
        });
}

void BackendWorker::handle(RecordHistoryItemRequest request) {
    protocol::UserTextHistorySync& history = userTextHistorySync();
    runner().run(std::move(request), [&history](const RecordHistoryItemRequest& current) {
        // A missing cue is recorded as an empty string, so it matches an item whose cue really was
        // empty.
        history.recordItem(current.content, current.cue.value_or(std::string()), current.deckUuid,
                           current.historyType, current.time);
    });
}

void BackendWorker::handle(SyncInputHistoryRequest request) {
    protocol::UserTextHistorySync& history = userTextHistorySync();
    runner().run(std::move(request), [&history](const SyncInputHistoryRequest& current) {
        // `immediate` and `onlyIfPending` pass through unchanged, and whatever the sync call
        // returns is handed to the runner.
        return history.syncDeck(current.deckUuid, current.immediate, current.onlyIfPending);
    });
}

void BackendWorker::handle(FlushAllPendingHistorySyncRequest request) {
    protocol::UserTextHistorySync& history = userTextHistorySync();
    runner().run(std::move(request),
                 [&history](const FlushAllPendingHistorySyncRequest& /*current*/) {
                     // This call covers every deck at once, not only one deck.
                     return history.flushAll();
                 });
}

void BackendWorker::handle(GetLatestSearchQueryRequest request) {
    protocol::UserTextHistorySync& history = userTextHistorySync();
    runner().run(
        std::move(request),
        [&history](const GetLatestSearchQueryRequest& current) {
            return latestSearchQuery(history, current.deckUuid);
        },
        [](GetLatestSearchQueryResponse& response, std::pair<std::string, std::string> query) {
            // `first` is the content and `second` the cue, the order latestSearchQuery returns
            // them in.
            response.content = std::move(query.first);
            response.cue = std::move(query.second);
        });
}

}  // namespace mivor::app
