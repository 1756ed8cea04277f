#pragma once

// What the editor's Save stores, known before the worker is asked again:
// the step Save sends for each answer, and the phrase as the worker leaves
// it once every step and the texts' update are applied. The editor shows
// that phrase from "Phrase saved" on, so the answers just deleted or
// flipped never show as they were before while the phrase is read back.
// Pure; any thread.

#include "core/answer_history.h"
#include "core/utc_time.h"
#include "database/rows/phrase.h"
#include "ui/phrases/edit_phrase_answer_history.h"

#include <string>

namespace mivor::ui {

// What Save sends for one answer of the history: nothing, its removal, or
// its flip to the opposite of its decoded correctness. A deletion mark wins
// over a flip.
enum class AnswerSaveStep { keep, cancel, flip };

AnswerSaveStep answerSaveStep(const core::Answer& answer, const AnswerMarks& toggled, const AnswerMarks& deleted);

// The texts and deck Save stores, already normalised.
struct SavedFields {
    std::string content;
    std::string cue;
    std::string deckUuid;
};

// `read` as a successful Save leaves it stored, when Save sent the steps of
// answerSaveStep for its decoded answers (oldest first) and then the update
// of `fields`, with `now` as the worker's time of those writes. Each write
// is computed as the worker computes it: the step applied to the history
// decoded from the blob the write before stored, the history encoded again
// against its newest answer, the next review recomputed from it and a
// postponement ended at `now`. Decoding the result gives the history the
// phrase's next read gives. A history this cannot replay (one that cannot
// be decoded) is kept as read. Never throws.
db::Phrase savedPhrase(const db::Phrase& read, const AnswerMarks& toggled, const AnswerMarks& deleted,
                       const SavedFields& fields, core::UtcMicros now);

}  // namespace mivor::ui
