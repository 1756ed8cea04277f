/*
 * Defines the values the interface thread and the worker exchange for deck and phrase editing,
 * answer recording, postponing, review figures and bulk changes. The types are paired: each
 * request has a matching response with the same head fields. Responses carry database rows
 * (db::Deck, db::Phrase) and core answers. Structs nested in bulk requests define memberwise
 * equality; the messages themselves do not.
 */
#pragma once

// Worker messages for decks, phrases and review actions. UUIDs are
// canonical texts, times UTC microseconds. A response's payload defaults are
// what its error response carries.

#include "application/workers/dto/base_dto.h"
#include "application/workers/dto/worker_catalogue.h"
#include "core/answer_history.h"
#include "core/utc_time.h"
#include "database/rows/deck.h"
#include "database/rows/phrase.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

// One phrase of a bulk creation.
struct BulkPhrase {
    // The same pair of texts a single PhraseCreateRequest carries, minus the deck, which the bulk
    // request names once for all pairs.
    std::string content{};
    std::string cue{};

    // Memberwise equality: two pairs are equal only when both content and cue match.
    friend bool operator==(const BulkPhrase&, const BulkPhrase&) = default;
};

// One answer of a bulk cancellation and the phrase it belongs to.
struct BulkCancelAnswerItem {
    core::Answer answer{};
    std::string phraseUuid{};

    // Memberwise equality over the answer and the phrase UUID. It is usable only when core::Answer
    // itself supports ==.
    friend bool operator==(const BulkCancelAnswerItem&, const BulkCancelAnswerItem&) = default;
};

// --- Decks -----------------------------------------------------------------

struct DeckCreateRequest {
    // A default-constructed request calls newRequestId(), which throws when the system's random
    // source fails. Building any request can therefore throw.
    std::string requestId = newRequestId();
    // Setting 0 or a negative value turns the worker-side budget off for this request. The 60000
    // default otherwise applies.
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string name{};
    std::string sourceLanguage{};
    std::vector<std::string> targetLanguages{};
};

struct DeckCreateResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // The new row.
    std::optional<db::Deck> deck{};
};

struct DeckGetAllRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct DeckGetAllResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Absent in an error response, following the rule that payload defaults are the error case.
    std::optional<std::vector<db::Deck>> decks{};
};

struct DeckUpdateRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    // Identifies the deck. The name and the two language fields travel with it in the same
    // request.
    std::string deckUuid{};
    std::string name{};
    std::string sourceLanguage{};
    std::vector<std::string> targetLanguages{};
};

struct DeckUpdateResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct DeckDeleteRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
};

struct DeckDeleteResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

// --- Phrases ---------------------------------------------------------------

struct PhraseCreateRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    std::string content{};
    std::string cue{};
};

struct PhraseCreateResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // The new row.
    std::optional<db::Phrase> phrase{};
};

struct PhraseGetByUuidRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string phraseUuid{};
};

struct PhraseGetByUuidResponse {
    std::string requestId{};
    bool success = false;
    // Note: success with phrase absent is a valid answer here, so callers must check both.
    std::optional<std::string> error{};
    // Absent also on success when no such phrase lives.
    std::optional<db::Phrase> phrase{};
};

struct PhraseUpdateRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string phraseUuid{};
    // The phrase's deck after the change.
    std::string deckUuid{};
    std::string content{};
    std::string cue{};
};

struct PhraseUpdateResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct PhraseDeleteRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string phraseUuid{};
};

struct PhraseDeleteResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct PhraseRecordAnswerRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string phraseUuid{};
    // UTC microseconds. The default 0 is the epoch itself, not "now".
    core::UtcMicros answeredAt = 0;
    bool correct = false;
};

struct PhraseRecordAnswerResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct PhraseSetAnswerCorrectnessRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string phraseUuid{};
    // The recorded answer to change, found by its time and present
    // correctness.
    core::Answer answer{};
    // The new correctness.
    bool correct = false;
};

struct PhraseSetAnswerCorrectnessResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct PhraseCancelAnswerRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string phraseUuid{};
    // The recorded answer to remove.
    core::Answer answer{};
    double hours = 0.0;
};

struct PhraseCancelAnswerResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct PhraseCancelAndPostponeRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string phraseUuid{};
    // The recorded answer to remove.
    core::Answer answer{};
    // How long to postpone.
    double hours = 0.0;
};

struct PhraseCancelAndPostponeResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct PhrasePostponeRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string phraseUuid{};
    // In hours as a double, so fractions such as 0.5 for thirty minutes can be expressed.
    double hours = 0.0;
};

struct PhrasePostponeResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct PhraseUnpostponeRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string phraseUuid{};
};

struct PhraseUnpostponeResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

// --- Review figures and maintenance ----------------------------------------

struct DeckGetLatestAnswersRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    // Every sender asks for 100.
    std::int64_t limit = 100;
};

struct DeckGetLatestAnswersResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Newest first.
    std::vector<core::Answer> answers{};
    // The phrases of those answers, by phrase UUID.
    std::map<std::string, db::Phrase> phrasesByUuid{};
};

struct DeckGetPhrasesForReviewRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
};

struct DeckGetPhrasesForReviewResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // At most two.
    std::vector<db::Phrase> phrases{};
};

struct DeckGetPhraseCountsRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    // One request covers several decks. The answer is a map keyed by deck UUID rather than a list
    // in this order.
    std::vector<std::string> deckUuids{};
};

struct DeckGetPhraseCountsResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Phrases not deleted, by deck UUID.
    std::map<std::string, std::int64_t> counts{};
};

struct DeckGetLearnedPhraseQuantitiesRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::vector<std::string> deckUuids{};
};

struct DeckGetLearnedPhraseQuantitiesResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // A double per deck, so a quantity may be fractional, unlike the integer counts of
    // DeckGetPhraseCountsResponse.
    std::map<std::string, double> quantities{};
};

struct DeckGetQuickStatsRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
};

struct DeckGetQuickStatsResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Both counts default to 0, which is also what an error response carries. Read them only after
    // checking success.
    std::int64_t dueCount = 0;
    std::int64_t answeredToday = 0;
};

struct DeckDetectNextRepeatAtDiscrepancyRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
};

struct DeckDetectNextRepeatAtDiscrepancyResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Also false in an error response, so false means "no discrepancy" only when success is true.
    bool discrepancy = false;
};

struct DeckRecalculateNextRepeatAtRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
};

struct DeckRecalculateNextRepeatAtResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Defaults to 0, the same value an error response carries. Check success before reading it.
    std::int64_t updatedCount = 0;
};

struct DeckPredictMinRepsRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    // In hours as a double, so 1.5 means ninety minutes.
    double horizonHours = 0.0;
};

struct DeckPredictMinRepsResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // 0 by default and in error responses.
    std::int64_t minReps = 0;
};

// --- Bulk operations -------------------------------------------------------

struct PhraseBulkCreateRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    // Every pair goes into the single deck named by deckUuid.
    std::vector<BulkPhrase> phrases{};
};

struct PhraseBulkCreateResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct PhraseBulkCancelAnswersRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    // Each item names its own phrase, so one request may cancel answers across several phrases.
    std::vector<BulkCancelAnswerItem> items{};
};

struct PhraseBulkCancelAnswersResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct PhraseBulkDeleteRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    // The phrases to delete, all in one request.
    std::vector<std::string> phraseUuids{};
};

struct PhraseBulkDeleteResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct PhraseBulkMoveRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::vector<std::string> phraseUuids{};
    // Every listed phrase goes to this one deck.
    std::string targetDeckUuid{};
};

struct PhraseBulkMoveResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // The number reported as moved. It stays 0 in an error response.
    std::int64_t movedCount = 0;
};

}  // namespace mivor::app
