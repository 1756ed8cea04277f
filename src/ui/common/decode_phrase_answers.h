#pragma once

// Reading a phrase's answer history for display. A stored history can be
// unreadable (a blob of odd length, a damaged entry); a screen then shows
// that instead of failing inside a widget.

#include "core/answer_history.h"
#include "database/rows/phrase.h"

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QWidget;

namespace mivor::ui {

struct DecodedAnswers {
    // Oldest first, each carrying the phrase's uuid; empty when unreadable.
    std::vector<core::Answer> answers;
    // Why the history could not be read, as users see it.
    std::optional<std::string> failure;
};

// Decodes the phrase's history. On failure: no answers, the failure text, and
// a warning on "main" naming the phrase's uuid. Never throws.
DecodedAnswers decodePhraseAnswers(const db::Phrase& phrase) noexcept;

// The grey plain-text line "Answer history could not be read: <failure>" that
// stands in place of the metrics section (objectName
// "unreadable_answer_history").
QLabel* makeUnreadableHistoryLine(const std::string& failure, QWidget* parent = nullptr);

}  // namespace mivor::ui
