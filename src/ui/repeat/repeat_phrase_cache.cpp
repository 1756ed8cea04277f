/*
 * Holds at most one phrase with an expiry time from the injected clock. store overwrites the slot,
 * takeIfDifferentFrom always empties it and returns the phrase only when it is unexpired and has
 * another uuid, and invalidate drops only a matching phrase.
 */
#include "ui/repeat/repeat_phrase_cache.h"

#include <utility>

namespace mivor::ui {

void RepeatPhraseCache::store(db::Phrase phrase) {
    // The 60 s lifetime becomes a count of 60000000 microseconds, matching the microsecond units
    // of expiresAt.
    const auto lifetime = std::chrono::duration_cast<std::chrono::microseconds>(kLifetime).count();
    m_slot = CachedPhrase{std::move(phrase), m_clock->now() + lifetime};
}

std::optional<db::Phrase> RepeatPhraseCache::takeIfDifferentFrom(const std::string& uuid) {
    // The slot is emptied before any check, so a phrase that is expired or has the same uuid is
    // discarded too.
    std::optional<CachedPhrase> taken = std::exchange(m_slot, std::nullopt);
    // A phrase counts as expired from the instant now() equals expiresAt.
    if (!taken || m_clock->now() >= taken->expiresAt || taken->phrase.phraseUuid == uuid) {
        return std::nullopt;
    }
    return std::move(taken->phrase);
}

void RepeatPhraseCache::invalidate(const std::string& uuid) {
    if (m_slot && m_slot->phrase.phraseUuid == uuid) {
        m_slot.reset();
    }
}

}  // namespace mivor::ui
