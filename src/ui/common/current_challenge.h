#pragma once

// The phrase the review screen is showing, kept for the whole run of the
// application so that the add-phrase, phrase-editor and search screens can
// offer it first in their history pop-ups. The review screen is its only
// writer. Interface thread only.

#include "application/workers/dto/history_dto.h"
#include "core/clock.h"
#include "database/rows/phrase.h"

#include <optional>
#include <string>

namespace mivor::ui {

class CurrentChallenge {
public:
    // The phrase shown now, or none.
    static const std::optional<db::Phrase>& current();
    static void setCurrent(std::optional<db::Phrase> phrase);

    // When a phrase is current and belongs to `deckUuid`: a history item of
    // that deck with its content and cue, stamped with the clock's time.
    // Otherwise none.
    static std::optional<app::DisplayHistoryItem> forDeck(const std::string& deckUuid,
                                                          const core::Clock& clock = core::systemClock());
};

}  // namespace mivor::ui
