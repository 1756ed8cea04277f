#include "ui/add_phrase/waiting_adds.h"

#include "ui/add_phrase/add_phrase_drafts.h"

#include <algorithm>
#include <utility>

namespace mivor::ui {
namespace {

void addOnce(std::vector<QString>& texts, const QString& text) {
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) {
        texts.push_back(text);
    }
}

bool holds(const std::vector<QString>& texts, const QString& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

WaitingAdds::Ticket::Ticket(Ticket&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {}

WaitingAdds::Ticket::~Ticket() {
    if (m_id != 0) {
        instance().end(std::exchange(m_id, 0), false);
    }
}

void WaitingAdds::Ticket::stored() {
    if (m_id != 0) {
        instance().end(std::exchange(m_id, 0), true);
    }
}

WaitingAdds& WaitingAdds::instance() {
    static WaitingAdds adds;
    return adds;
}

void WaitingAdds::reset() {
    instance().m_adds.clear();
}

std::optional<WaitingAdds::Ticket> WaitingAdds::press(const NewPhrase& phrase, const QString& typedContent,
                                                      const QString& typedCue) {
    for (Add& waiting : m_adds) {
        if (waiting.phrase == phrase) {
            addOnce(waiting.contents, typedContent);
            addOnce(waiting.cues, typedCue);
            return std::nullopt;
        }
    }
    const std::uint64_t id = m_nextId++;
    m_adds.push_back(Add{id, phrase, {typedContent}, {typedCue}});
    emit changed();
    return Ticket(id);
}

void WaitingAdds::end(std::uint64_t id, bool stored) {
    const auto found = std::find_if(m_adds.begin(), m_adds.end(), [id](const Add& add) { return add.id == id; });
    if (found == m_adds.end()) {
        return;
    }
    const Add ended = std::move(*found);
    m_adds.erase(found);
    if (stored) {
        AddPhraseDrafts& drafts = AddPhraseDrafts::instance();
        if (holds(ended.contents, drafts.content)) {
            drafts.content.clear();
        }
        if (holds(ended.cues, drafts.cue)) {
            drafts.cue.clear();
        }
    }
    emit changed();
    if (stored) {
        emit phraseStored(ended.phrase.deckUuid);
    }
}

}  // namespace mivor::ui
