#pragma once

// Worker messages of the practice screen: phrase selection, generated task
// prompts, answer evaluation, the online probe and the practice options.
// Language codes are three-letter codes such as "eng". A response's payload
// defaults are what its error response carries.

#include "application/workers/dto/base_dto.h"
#include "application/workers/dto/worker_catalogue.h"
#include "database/rows/phrase.h"
#include "database/rows/practice_options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

// One phrase as the practice service sees it: its two texts.
struct PracticePhraseText {
    std::string content{};
    std::string cue{};

    friend bool operator==(const PracticePhraseText&, const PracticePhraseText&) = default;
};

// --- Phrase selection (one response for the three) --------------------------

struct PracticeFetchByUuidsRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    std::vector<std::string> phraseUuids{};
};

struct PracticeResolveOnEntryRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    // The phrases the screen showed last.
    std::vector<std::string> savedPhraseUuids{};
    std::int64_t minPhraseCount = 0;
    std::int64_t maxPhraseCount = 0;
};

struct PracticeDrawMultiNextRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    std::vector<std::string> excludedPhraseUuids{};
    std::int64_t minPhraseCount = 0;
    std::int64_t maxPhraseCount = 0;
};

struct PracticeSelectPhrasesResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    std::vector<db::Phrase> phrases{};
};

// --- Generated tasks (one response for the two) -----------------------------

struct PracticeGenerateTaskRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string content{};
    std::string cue{};
    // The deck's source language.
    std::string contentLanguage{};
    // The deck's target languages.
    std::vector<std::string> cueLanguages{};
    std::string deckUuid{};
};

struct PracticeGenerateMultiTaskRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::vector<PracticePhraseText> phrases{};
    std::string contentLanguage{};
    std::vector<std::string> cueLanguages{};
    std::string deckUuid{};
};

struct PracticeGenerateTaskResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // The task text. Required on success.
    std::optional<std::string> task{};
};

// --- Evaluation ----------------------------------------------------------------

struct PracticeEvaluateAnswerRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    // The task shown.
    std::string taskText{};
    std::string contentLanguage{};
    std::vector<std::string> cueLanguages{};
    // The phrases the task was made from.
    std::vector<PracticePhraseText> sourcePhrases{};
    std::string userAnswer{};
    std::string deckUuid{};
};

struct PracticeEvaluateAnswerResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Both required on success.
    std::optional<std::int64_t> score{};
    std::optional<std::string> analysis{};
};

// --- Probe and options ---------------------------------------------------------

struct PracticeCheckDeviceOnlineRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct PracticeCheckDeviceOnlineResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // True also on failure, so a caller that ignores `success` sees an
    // online device.
    bool online = true;
};

struct PracticeOptionsLoadRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct PracticeOptionsLoadResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Absent when none were ever stored.
    std::optional<db::PracticeOptions> options{};
};

struct PracticeOptionsSaveRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    db::PracticeOptions options{};
};

struct PracticeOptionsSaveResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

}  // namespace mivor::app
