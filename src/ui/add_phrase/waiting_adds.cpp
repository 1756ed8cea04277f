/*
 * Tracks single adds from the press of "Add" to the worker's answer in one application-wide list,
 * matching presses by deck and normalised texts. press() either opens a new add and hands back a
 * move-only Ticket, or attaches the press to a matching add and hands back nothing. When its
 * holder calls stored() or failed(), or drops it, the ticket ends the add through end(). end()
 * removes the add, clears the drafts that still hold a text pressed for it, and emits changed()
 * and then phraseStored() or addFailed().
 */
#include "ui/add_phrase/waiting_adds.h"

#include "ui/add_phrase/add_phrase_drafts.h"

#include <algorithm>
#include <string>
#include <utility>

namespace mivor::ui {
namespace {

// Each press can repeat the same text, so each text is kept once.
void addOnce(std::vector<QString>& texts, const QString& text) {
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) {
        texts.push_back(text);
    }
}

bool holds(const std::vector<QString>& texts, const QString& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The sender while it is there: its own press is the one the user waits on.
// Else the latest press that joined, whose screen the user is most likely
// looking at.
const QObject* tellerOf(const std::vector<QPointer<const QObject>>& screens) {
    // The first entry always belongs to the screen that sent the add.
    if (!screens.empty() && !screens.front().isNull()) {
        return screens.front().data();
    }
    // The list is walked backwards so the latest press that joined, and whose screen is still
    // there, wins.
    for (auto screen = screens.rbegin(); screen != screens.rend(); ++screen) {
        if (!screen->isNull()) {
            return screen->data();
        }
    }
    // No screen is left to say the failure, so nothing is said.
    return nullptr;
}

}  // namespace

// The moved-from ticket gets id 0, so only one ticket ends each add.
WaitingAdds::Ticket::Ticket(Ticket&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {}

WaitingAdds::Ticket::~Ticket() {
    if (m_id != 0) {
        // Dropped without an answer: the add is removed and changed() is emitted, but nothing is
        // announced.
        instance().end(std::exchange(m_id, 0), Ending::abandoned);
    }
}

void WaitingAdds::Ticket::stored() {
    if (m_id != 0) {
        instance().end(std::exchange(m_id, 0), Ending::stored);
    }
}

void WaitingAdds::Ticket::failed(const std::string& text) {
    if (m_id != 0) {
        instance().end(std::exchange(m_id, 0), Ending::failed, text);
    }
}

WaitingAdds& WaitingAdds::instance() {
    // Built on first use and kept for the rest of the run.
    static WaitingAdds adds;
    return adds;
}

void WaitingAdds::reset() {
    // m_nextId is left as it is, so a ticket from before the reset finds no add in end().
    instance().m_adds.clear();
}

std::optional<WaitingAdds::Ticket> WaitingAdds::press(const QObject* screen, const NewPhrase& phrase,
                                                      const QString& typedContent, const QString& typedCue) {
    for (Add& waiting : m_adds) {
        if (waiting.phrase == phrase) {
            addOnce(waiting.contents, typedContent);
            addOnce(waiting.cues, typedCue);
            waiting.screens.emplace_back(screen);
            // The set of waiting adds is unchanged, so changed() is not emitted.
            return std::nullopt;
        }
    }
    // Ids start at 1 because 0 marks a ticket that has already ended.
    const std::uint64_t id = m_nextId++;
    m_adds.push_back(Add{id, phrase, {typedContent}, {typedCue}, {QPointer<const QObject>(screen)}});
    emit changed();
    return Ticket(id);
}

void WaitingAdds::end(std::uint64_t id, Ending ending, const std::string& failure) {
    const bool stored = ending == Ending::stored;
    const auto found = std::find_if(m_adds.begin(), m_adds.end(), [id](const Add& add) { return add.id == id; });
    // An id that is no longer listed (after reset()) ends nothing.
    if (found == m_adds.end()) {
        return;
    }
    // The add is moved out before erase() and removed before any signal, so handlers already see
    // it gone from anyWaiting().
    const Add ended = std::move(*found);
    m_adds.erase(found);
    if (stored) {
        AddPhraseDrafts& drafts = AddPhraseDrafts::instance();
        // Only a draft still holding a pressed text is cleared: if "cat" was pressed and "dog" has
        // been typed since, "dog" stays.
        if (holds(ended.contents, drafts.content)) {
            drafts.content.clear();
        }
        if (holds(ended.cues, drafts.cue)) {
            drafts.cue.clear();
        }
    }
    // changed() comes first, so the waiting line is updated before phraseStored() reloads the
    // lists.
    emit changed();
    if (stored) {
        emit phraseStored(ended.phrase.deckUuid);
    } else if (const QObject* teller = tellerOf(ended.screens); ending == Ending::failed && teller != nullptr) {
        emit addFailed(teller, failure);
    }
}

}  // namespace mivor::ui
