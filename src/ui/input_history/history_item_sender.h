#pragma once

// One input-history item sent straight to the worker, for the screens that
// record an action as it happens (an answer, an undo, an added or edited
// phrase, a search). Interface thread only.

#include "core/clock.h"
#include "protocol/messages/input_history.pb.h"

#include <string>
#include <vector>

namespace mivor::ui {

class BackendClientBase;

// Sends a RecordHistoryItemRequest of `historyType` with `content` and `cue`
// under `deckUuid`, stamped with `clock`'s now, then a
// SyncInputHistoryRequest for that deck (not immediate, not only if
// pending). Neither is awaited; a failure is logged as a warning on "main"
// and otherwise ignored (the worker keeps what it got). A null `client`
// (a screen outside the application) sends nothing. Take the client before
// the action's waits: the screen may be gone afterwards. Never throws.
void sendHistoryItem(BackendClientBase* client, const core::Clock& clock,
                     const std::string& deckUuid, input_history::v1::HistoryType historyType,
                     const std::string& content, const std::string& cue);

// The content and cue of one item.
struct HistoryItemText {
    std::string content;
    std::string cue;
};

// As sendHistoryItem for several items of one type, in order, followed by
// one SyncInputHistoryRequest for the deck. No items: nothing is sent.
void sendHistoryItems(BackendClientBase* client, const core::Clock& clock, const std::string& deckUuid,
                      input_history::v1::HistoryType historyType, const std::vector<HistoryItemText>& items);

}  // namespace mivor::ui
