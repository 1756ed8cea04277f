/*
 * Tracks, for the whole process, which phrases have answers being recorded. begin() inserts the
 * uuid and returns a move-only Entry; end() removes it and then emits ended, while the destructor
 * removes it silently. A moved-from Entry has a null owner, so each begin() causes at most one
 * removal.
 */
#include "ui/repeat/repeat_answers_in_flight.h"

#include <utility>

namespace mivor::ui {

RepeatAnswersInFlight::Entry::Entry(RepeatAnswersInFlight* owner, std::string phraseUuid)
    : m_owner(owner), m_phraseUuid(std::move(phraseUuid)) {}

RepeatAnswersInFlight::Entry::Entry(Entry&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_phraseUuid(std::move(other.m_phraseUuid)) {}

RepeatAnswersInFlight::Entry::~Entry() {
    if (m_owner != nullptr) {
        m_owner->remove(m_phraseUuid);
    }
}

void RepeatAnswersInFlight::Entry::end(const RepeatAnswerOutcome& outcome) {
    // Clearing the owner first makes a later end() or the destructor do nothing.
    RepeatAnswersInFlight* owner = std::exchange(m_owner, nullptr);
    if (owner == nullptr) {
        return;
    }
    owner->remove(m_phraseUuid);
    emit owner->ended(outcome);
}

RepeatAnswersInFlight& RepeatAnswersInFlight::instance() {
    static RepeatAnswersInFlight registry;
    return registry;
}

RepeatAnswersInFlight::Entry RepeatAnswersInFlight::begin(const std::string& phraseUuid) {
    m_phraseUuids.insert(phraseUuid);
    return Entry(this, phraseUuid);
}

bool RepeatAnswersInFlight::holds(const std::string& phraseUuid) const {
    return m_phraseUuids.count(phraseUuid) > 0;
}

void RepeatAnswersInFlight::clear() {
    m_phraseUuids.clear();
}

void RepeatAnswersInFlight::remove(const std::string& phraseUuid) {
    const auto found = m_phraseUuids.find(phraseUuid);
    if (found != m_phraseUuids.end()) {
        // Erasing by iterator drops one copy only; erasing by key would also drop another deck's
        // pending answer of the same phrase.
        m_phraseUuids.erase(found);
    }
}

}  // namespace mivor::ui
