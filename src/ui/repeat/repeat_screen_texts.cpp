/*
 * Builds the review screen's composed messages from phrase fields and counts, with fixed wording
 * and no plural forms.
 */
#include "ui/repeat/repeat_screen_texts.h"

#include "core/format_duration.h"

namespace mivor::ui::repeat_texts {

std::string headerText(bool deckSelected, std::optional<std::int64_t> answeredToday,
                       std::optional<std::int64_t> dueCount) {
    // Either number missing gives the placeholder, even when the other one is known.
    if (!deckSelected || !answeredToday || !dueCount) {
        return "-- / --";
    }
    // For example, 12 answered and 30 due give "12 / 30".
    return std::to_string(*answeredToday) + " / " + std::to_string(*dueCount);
}

std::string phraseLabel(const db::Phrase& phrase) {
    // Empty fields are skipped in turn, so a phrase with no content and no cue is named by its
    // uuid.
    if (!phrase.content.empty()) {
        return phrase.content;
    }
    if (!phrase.cue.empty()) {
        return phrase.cue;
    }
    return phrase.phraseUuid;
}

std::string undoneMessage(const db::Phrase& phrase) {
    return "Undone: " + phraseLabel(phrase);
}

std::string undoneAndSkippedMessage(double hours, const db::Phrase& phrase) {
    return "Undone and skipped for " + core::formatDuration(hours) + ": " + phraseLabel(phrase);
}

std::string skippedMessage(double hours, const db::Phrase& phrase) {
    return "Skipped for " + core::formatDuration(hours) + ": " + phraseLabel(phrase);
}

std::string phraseNotFoundMessage(const std::string& phraseUuid) {
    return "Phrase not found: " + phraseUuid;
}

// The count is printed as given: 1 gives "1 answers undone.".
std::string answersUndoneMessage(std::size_t count) {
    return std::to_string(count) + " answers undone.";
}

std::string phrasesCopiedMessage(int count) {
    return std::to_string(count) + " phrases copied.";
}

}  // namespace mivor::ui::repeat_texts
