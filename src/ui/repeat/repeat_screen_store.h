#pragma once

// What the review screen keeps for the whole run of the application, across
// leaving and re-entering it: the deck of its last full load, the action card
// shown last and the word-lookup cache. Together with CurrentChallenge (the
// phrase shown) this lets a screen entered again on the same deck show the
// same phrase without a new draw. Only review screens write it. Interface
// thread only.

#include "ui/repeat/repeat_action_card.h"

#include <optional>
#include <string>

namespace mivor::ui {

// The word-lookup results of the review screen, kept while the screen is
// left. Holds nothing until the screen's word lookup exists.
struct RepeatLookupCache {
    friend bool operator==(const RepeatLookupCache&, const RepeatLookupCache&) = default;
};

struct RepeatScreenStore {
    std::optional<std::string> sharedPhraseDeckUuid;
    std::optional<RepeatActionCard> sharedActionCard;
    std::optional<RepeatLookupCache> sharedLookupCache;

    // The one store of the application.
    static RepeatScreenStore& instance();

    // Forgets everything, the current phrase of CurrentChallenge included, as
    // at the application's start. For tests.
    static void reset();
};

}  // namespace mivor::ui
