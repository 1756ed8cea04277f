#pragma once

// The input and output records of the deck use cases: plain values built by
// the worker's request handlers from their requests. Deck UUIDs are texts;
// times are UTC microseconds.

#include "core/answer_history.h"
#include "database/rows/phrase.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mivor::app {

struct CreateDeckInput {
    std::string name;
    std::string sourceLanguage;
    std::vector<std::string> targetLanguages;
};

struct UpdateDeckInput {
    std::string deckUuid;
    std::string name;
    std::string sourceLanguage;
    std::vector<std::string> targetLanguages;
};

struct DeleteDeckInput {
    std::string deckUuid;
};

struct GetPhrasesForReviewInput {
    std::string deckUuid;
};

struct GetQuickStatsInput {
    std::string deckUuid;
};

struct DetectNextRepeatAtDiscrepancyInput {
    std::string deckUuid;
};

struct RecalculateNextRepeatAtInput {
    std::string deckUuid;
};

struct GetLatestAnswersInput {
    std::string deckUuid;
    // The request handler gives 100.
    std::int64_t limit = 100;
};

struct PredictMinRepsForDeckInput {
    std::string deckUuid;
    double hours = 0.0;
};

struct GetLatestAnswersOutput {
    // Newest first; each answer carries its phrase UUID.
    std::vector<core::Answer> answers;
    // The phrases of those answers, by phrase UUID.
    std::map<std::string, db::Phrase> phrases;
};

struct QuickStatsOutput {
    std::int64_t dueCount = 0;
    // Answers given since the start of the current local day.
    std::int64_t answeredToday = 0;
};

struct RecalculateNextRepeatAtOutput {
    std::int64_t updatedCount = 0;
};

}  // namespace mivor::app
