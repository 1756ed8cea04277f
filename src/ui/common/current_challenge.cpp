#include "ui/common/current_challenge.h"

#include <utility>

namespace mivor::ui {
namespace {

// A function-local static, made on first use, holds the one current phrase for every caller.
std::optional<db::Phrase>& slot() {
    static std::optional<db::Phrase> phrase;
    return phrase;
}

}  // namespace

const std::optional<db::Phrase>& CurrentChallenge::current() { return slot(); }

void CurrentChallenge::setCurrent(std::optional<db::Phrase> phrase) { slot() = std::move(phrase); }

std::optional<app::DisplayHistoryItem> CurrentChallenge::forDeck(const std::string& deckUuid,
                                                                 const core::Clock& clock) {
    const auto& phrase = slot();
    // With no phrase, or a phrase of another deck, the result is none; otherwise the item takes
    // the deck, content, cue and the clock's current time.
    if (!phrase || phrase->deckUuid != deckUuid) {
        return std::nullopt;
    }
    return app::DisplayHistoryItem{deckUuid, phrase->content, phrase->cue, clock.now()};
}

}  // namespace mivor::ui
