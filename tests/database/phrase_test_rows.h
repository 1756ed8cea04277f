#pragma once

// Phrase rows for the phrase and deck data-access tests.

#include "core/utc_time.h"
#include "database/rows/phrase.h"

#include <fmt/format.h>

#include <string>

namespace mivor::test {

// A distinct lower-case phrase UUID per number.
inline std::string phraseUuid(int n) {
    return fmt::format("01890a5d-0000-7000-8000-{:012x}", n);
}

// A live, never-answered phrase as the phrase use cases make it: due and
// postponed until its creation time.
inline db::Phrase newPhrase(int n, const std::string& deckUuid, core::UtcMicros createdAt) {
    db::Phrase phrase;
    phrase.phraseUuid = phraseUuid(n);
    phrase.deckUuid = deckUuid;
    phrase.content = fmt::format("content {}", n);
    phrase.cue = fmt::format("cue {}", n);
    phrase.nextRepeatAt = createdAt;
    phrase.postponeRepeatTill = createdAt;
    phrase.createdAt = createdAt;
    return phrase;
}

// The phrase after one answer at `at`, next due at `nextRepeatAt`.
inline db::Phrase answered(db::Phrase phrase, core::UtcMicros at, core::UtcMicros nextRepeatAt) {
    phrase.answers.push_back(0x01);
    phrase.answers.push_back(0x02);
    phrase.lastAnsweredAt = at;
    phrase.nextRepeatAt = nextRepeatAt;
    return phrase;
}

}  // namespace mivor::test
