#pragma once

// The review screen's one-slot prefetch: the phrase to show after the next
// answer, so that answering does not wait for a due-list query. A slot is
// good for 60 s after it was filled; expiry and identity are checked only
// when it is taken. Owned by one screen, never shared. Interface thread only.

#include "core/clock.h"
#include "core/utc_time.h"
#include "database/rows/phrase.h"

#include <chrono>
#include <optional>
#include <string>

namespace mivor::ui {

class RepeatPhraseCache {
public:
    static constexpr std::chrono::seconds kLifetime{60};

    // `clock` stamps and checks the slot; it must outlive the cache.
    explicit RepeatPhraseCache(const core::Clock& clock = core::systemClock()) : m_clock(&clock) {}

    // The slot holds `phrase` from now on, for kLifetime, replacing what it
    // held.
    void store(db::Phrase phrase);

    // Empties the slot whatever it held; returns its phrase only when the
    // slot has not expired and the phrase's uuid is not `uuid`.
    std::optional<db::Phrase> takeIfDifferentFrom(const std::string& uuid);

    // Empties the slot when it holds the phrase with `uuid`.
    void invalidate(const std::string& uuid);

    void clear() { m_slot.reset(); }

    bool isEmpty() const { return !m_slot.has_value(); }
    // The phrase in the slot, expired or not; for tests and diagnostics.
    const db::Phrase* peek() const { return m_slot ? &m_slot->phrase : nullptr; }

private:
    struct CachedPhrase {
        db::Phrase phrase;
        core::UtcMicros expiresAt = 0;
    };

    const core::Clock* m_clock;
    std::optional<CachedPhrase> m_slot;
};

}  // namespace mivor::ui
