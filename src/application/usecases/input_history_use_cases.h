#pragma once

// The input history of a deck as the history pop-ups show it.

#include "database/mivor_database.h"
#include "protocol/input_history/display_history_item.h"
#include "protocol/input_history/user_text_history_sync.h"

#include <string>
#include <vector>

namespace mivor::app {

// One item per distinct (content, cue) of the deck's stored entries, whatever
// kind or device recorded them, with the latest time among them. A pair with
// one half empty is completed from the deck's live phrase that has the other
// half (the most recently updated one, never-updated ones last); completed
// pairs that become equal merge, keeping the later time. Newest first; the
// order of equal times is not defined. Reads only.
//
// Throws the failures of reading the history, and ArgumentError or
// FormatException for a deck id that is no UUID; a failed phrase lookup counts
// as no phrase. Worker thread only.
std::vector<protocol::DisplayHistoryItem> getDisplayHistoryItems(
    db::MivorDatabase& database, const std::string& deckUuid,
    protocol::UserTextHistorySync& history);

}  // namespace mivor::app
