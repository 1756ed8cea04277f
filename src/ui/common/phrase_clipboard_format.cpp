/*
 * Turns phrases into clipboard text and counts the phrases it includes; both functions skip a
 * phrase exactly when its content and cue are both empty, so the count equals the number of blocks
 * in the text.
 */
#include "ui/common/phrase_clipboard_format.h"

#include <algorithm>

namespace mivor::ui {

std::string formatPhrasesForClipboard(const std::vector<db::Phrase>& phrases) {
    std::string text;
    bool first = true;
    for (const auto& phrase : phrases) {
        if (phrase.content.empty() && phrase.cue.empty()) {
            continue;
        }
        // The separator goes before each kept block but the first, so skipped phrases leave no
        // stray blank line.
        if (!first) {
            text += "\n\n";
        }
        first = false;
        if (!phrase.content.empty() && !phrase.cue.empty()) {
            text += phrase.content + "\n" + phrase.cue;
        } else {
            text += phrase.content.empty() ? phrase.cue : phrase.content;
        }
    }
    return text;
}

int countFormattedPhrases(const std::vector<db::Phrase>& phrases) {
    return static_cast<int>(std::count_if(phrases.begin(), phrases.end(), [](const db::Phrase& phrase) {
        return !phrase.content.empty() || !phrase.cue.empty();
    }));
}

}  // namespace mivor::ui
