#pragma once

// The input and output records of the phrase use cases: plain values built
// by the worker's request handlers from their requests. Phrase and deck
// UUIDs are texts; times are UTC microseconds. The bulk entries (BulkPhrase,
// BulkCancelAnswerItem) are the messages' own records, passed through whole.

#include "application/workers/dto/deck_phrase_dto.h"
#include "core/answer_history.h"
#include "core/utc_time.h"
#include "database/rows/added_phrases_options.h"
#include "database/rows/phrase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

struct CreatePhraseInput {
    std::string deckUuid;
    std::string content;
    std::string cue;
};

struct GetPhraseByUuidInput {
    std::string phraseUuid;
};

// A deck other than the phrase's current one moves the phrase.
struct UpdatePhraseInput {
    std::string phraseUuid;
    std::string deckUuid;
    std::string content;
    std::string cue;
};

struct DeletePhraseInput {
    std::string phraseUuid;
};

struct RecordAnswerInput {
    std::string phraseUuid;
    core::UtcMicros answeredAt = 0;
    bool correct = false;
};

// The target answer is named by its time and correctness.
struct SetAnswerCorrectnessInput {
    std::string phraseUuid;
    core::UtcMicros targetTimestamp = 0;
    bool targetCorrect = false;
    bool correct = false;
};

struct CancelAnswerInput {
    std::string phraseUuid;
    core::Answer answer;
};

struct CancelAndPostponeInput {
    std::string phraseUuid;
    core::Answer answer;
    double hours = 0.0;
};

struct PostponeInput {
    std::string phraseUuid;
    double hours = 0.0;
};

struct UnpostponeInput {
    std::string phraseUuid;
};

struct BulkCreatePhrasesInput {
    std::string deckUuid;
    std::vector<BulkPhrase> phrases;
};

struct BulkDeletePhrasesInput {
    std::vector<std::string> phraseUuids;
};

struct BulkCancelAnswersInput {
    std::vector<BulkCancelAnswerItem> items;
};

struct BulkMovePhrasesDeckInput {
    std::vector<std::string> phraseUuids;
    std::string targetDeckUuid;
};

struct BulkMovePhrasesDeckOutput {
    std::int64_t movedCount = 0;
};

struct ListByDeckInput {
    std::string deckUuid;
    bool unansweredOnly = false;
    // From 0.
    std::int64_t page = 0;
    bool includeTotalCount = false;
};

struct ListByDeckOutput {
    // At most 50, newest created first.
    std::vector<db::Phrase> phrases;
    // Present only when asked for.
    std::optional<std::int64_t> totalCount;
};

struct AddedPhrasesOptionsSaveInput {
    db::AddedPhrasesOptions options;
};

struct AddedPhrasesOptionsLoadOutput {
    // Absent when nothing usable is stored; the caller applies its defaults.
    std::optional<db::AddedPhrasesOptions> options;
};

}  // namespace mivor::app
