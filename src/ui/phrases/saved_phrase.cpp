#include "ui/phrases/saved_phrase.h"

#include "core/review_scheduling.h"

#include <exception>
#include <optional>
#include <vector>

// Each of Save's writes replays here the worker's own edit of a history:
// decode the stored blob, apply the step, encode it again. The blob keeps
// ages at half precision against the newest answer, so a history read back
// after a write is not the history the write computed: deleting the newest
// answer moves every older one a little. Replaying the encoding, not only
// the edits, is what makes the table shown at "Phrase saved" the one the
// read-back brings, row for row and time for time.

namespace mivor::ui {
namespace {

struct StoredHistory {
    core::AnswerHistoryBlob blob;
    std::optional<core::UtcMicros> lastAnsweredAt;
};

StoredHistory store(const std::vector<core::Answer>& history) {
    return {core::encodeAnswerHistory(history),
            history.empty() ? std::nullopt : std::optional<core::UtcMicros>(history.back().timestamp)};
}

std::vector<core::Answer> load(const StoredHistory& stored, const std::string& phraseUuid) {
    core::AnswerDecodeOptions options;
    options.phraseUuid = phraseUuid;
    return core::decodeAnswerHistory(stored.blob, stored.lastAnsweredAt, options);
}

}  // namespace

AnswerSaveStep answerSaveStep(const core::Answer& answer, const AnswerMarks& toggled, const AnswerMarks& deleted) {
    if (deleted.count(answer.timestamp) != 0) {
        return AnswerSaveStep::cancel;
    }
    if (toggled.count(answer.timestamp) != 0) {
        return AnswerSaveStep::flip;
    }
    return AnswerSaveStep::keep;
}

db::Phrase savedPhrase(const db::Phrase& read, const AnswerMarks& toggled, const AnswerMarks& deleted,
                       const SavedFields& fields, core::UtcMicros now) {
    db::Phrase saved = read;
    saved.content = fields.content;
    saved.cue = fields.cue;
    saved.deckUuid = fields.deckUuid;
    saved.postponeRepeatTill = now;
    saved.updatedAt = now;
    try {
        StoredHistory stored{read.answers, read.lastAnsweredAt};
        // The requests carry the answers as first decoded, oldest first.
        const std::vector<core::Answer> sent = load(stored, read.phraseUuid);
        for (const core::Answer& answer : sent) {
            const AnswerSaveStep step = answerSaveStep(answer, toggled, deleted);
            if (step == AnswerSaveStep::keep) {
                continue;
            }
            const std::vector<core::Answer> history = load(stored, read.phraseUuid);
            stored = store(step == AnswerSaveStep::cancel ? core::cancelAnswer(history, answer)
                                                          : core::setAnswerCorrectness(history, answer, !answer.correct));
        }
        // The update writes the history it read, encoded again.
        const std::vector<core::Answer> history = load(stored, read.phraseUuid);
        stored = store(history);
        saved.answers = std::move(stored.blob);
        saved.lastAnsweredAt = stored.lastAnsweredAt;
        saved.nextRepeatAt = core::computeNextRepeatAt(history, read.createdAt);
    } catch (const std::exception&) {
        // Unreadable as read: the worker could not have edited it either.
    }
    return saved;
}

}  // namespace mivor::ui
