#pragma once

// What the user did last on the review screen, shown as a card above the
// answer history: a skip, an undo, or an undo that also postponed the
// phrase. Immutable values.

#include "database/rows/phrase.h"

#include <string>
#include <variant>
#include <vector>

namespace mivor::ui {

// The phrase was postponed by `hours`.
struct SkippedCard {
    double hours = 0;
    db::Phrase phrase;

    friend bool operator==(const SkippedCard&, const SkippedCard&) = default;
};

// An answer of the phrase was removed.
struct UndoneCard {
    db::Phrase phrase;

    friend bool operator==(const UndoneCard&, const UndoneCard&) = default;
};

// An answer of the phrase was removed and the phrase postponed by `hours`.
struct UndoneAndSkippedCard {
    double hours = 0;
    db::Phrase phrase;

    friend bool operator==(const UndoneAndSkippedCard&, const UndoneAndSkippedCard&) = default;
};

using RepeatActionCard = std::variant<SkippedCard, UndoneCard, UndoneAndSkippedCard>;

// The phrase the card is about.
const db::Phrase& actionCardPhrase(const RepeatActionCard& card);

// The lines of the card's label plaque, top to bottom: "SKIPPED" and the
// duration; "UNDONE"; or "UNDONE", "SKIPPED" and the duration. The duration
// is formatDuration of the hours, without a plus sign.
std::vector<std::string> actionCardPlaqueLines(const RepeatActionCard& card);

}  // namespace mivor::ui
