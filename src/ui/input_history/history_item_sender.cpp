/*
 * Turns typed history entries into RecordHistoryItemRequest messages, one per entry, each stamped
 * with its own clock reading and started through startGuarded without being awaited. After all of
 * them have been started, a single SyncInputHistoryRequest for the deck follows.
 */
#include "ui/input_history/history_item_sender.h"

#include "application/workers/dto/history_dto.h"
#include "ui/common/backend_client_base.h"
#include "ui/common/guarded_start.h"

#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kHistoryItemSenderLogger = "main";

// Sends `request`; a failure reaches the guarded start, which logs it.
template <typename Request>
QCoro::Task<void> sendRequest(BackendClientBase* client, Request request) {
    // Any exception from starting the send or from its awaited result leaves this coroutine, so
    // startGuarded's handler is the only place it is reported.
    auto sending = client->send(std::move(request));
    co_await sending;
}

}  // namespace

void sendHistoryItem(BackendClientBase* client, const core::Clock& clock,
                     const std::string& deckUuid, input_history::v1::HistoryType historyType,
                     const std::string& content, const std::string& cue) {
    sendHistoryItems(client, clock, deckUuid, historyType, {HistoryItemText{content, cue}});
}

void sendHistoryItems(BackendClientBase* client, const core::Clock& clock, const std::string& deckUuid,
                      input_history::v1::HistoryType historyType, const std::vector<HistoryItemText>& items) {
    // A null client or an empty list returns before any request, so no sync is sent either.
    if (client == nullptr || items.empty()) {
        return;
    }
    try {
        for (const HistoryItemText& text : items) {
            app::RecordHistoryItemRequest item;
            item.deckUuid = deckUuid;
            item.historyType = historyType;
            item.content = text.content;
            item.cue = text.cue;
            item.time = clock.now();
            startGuarded(sendRequest(client, std::move(item)), kHistoryItemSenderLogger,
                         "Recording a history item failed");
        }
        // One sync for the whole batch, started after every record has been started, with both
        // flags false.
        app::SyncInputHistoryRequest sync;
        sync.deckUuid = deckUuid;
        sync.immediate = false;
        sync.onlyIfPending = false;
        startGuarded(sendRequest(client, std::move(sync)), kHistoryItemSenderLogger,
                     "Syncing the input history failed");
    } catch (...) {
        // Best effort: the action that recorded it has already happened.
    }
}

}  // namespace mivor::ui
