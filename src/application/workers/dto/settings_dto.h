/*
 * Declares the request and response pairs the worker exchanges for the stored settings, the option
 * records, the paged phrase list and the phrase search. Each request draws a fresh requestId and
 * the default time budget unless the sender sets its own. Each response holds a requestId, a
 * success flag and an optional error text. Payloads are optional where an error response must
 * leave them empty, or plain values whose defaults stand in on failure. All types are plain
 * aggregates with no checks, so any rule on their values lies with whoever fills or reads them.
 */
#pragma once

// Worker messages for the settings, the option records of the review,
// search and phrase-entry screens, the paged phrase list and the phrase
// search. A response's payload defaults are what its error response carries.

#include "application/workers/dto/base_dto.h"
#include "application/workers/dto/worker_catalogue.h"
#include "core/config.h"
#include "database/rows/added_phrases_options.h"
#include "database/rows/orientation_lock_mode.h"
#include "database/rows/phrase.h"
#include "database/rows/repeat_options.h"
#include "database/rows/search_options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

// --- Settings --------------------------------------------------------------

struct SettingsLoadConfigRequest {
    // The default member initializer calls newRequestId() on each construction that gives no id,
    // so two requests built with defaults get their ids from separate calls.
    std::string requestId = newRequestId();
    // Starts at the catalogue's kDefaultTimeoutMs, and a sender can set another budget on any
    // single request.
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct SettingsLoadConfigResponse {
    std::string requestId{};
    // False by default, so a response that is built and never filled in reads as a failure.
    bool success = false;
    // Text of the failure; success=false with no error is still possible, since nothing here ties
    // the two together.
    std::optional<std::string> error{};
    // Required on success.
    std::optional<core::Config> config{};
};

struct SettingsSaveEmailRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string email{};
};

struct SettingsSaveEmailResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct SettingsClearRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct SettingsClearResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct SettingsGetLastUsedDeckUuidRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct SettingsGetLastUsedDeckUuidResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Absent when none is stored.
    std::optional<std::string> deckUuid{};
};

struct SettingsSaveLastUsedDeckUuidRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
};

struct SettingsSaveLastUsedDeckUuidResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct SettingsGetNightModeRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct SettingsGetNightModeResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Absent when the user never chose.
    std::optional<bool> nightMode{};
};

struct SettingsSaveNightModeRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    // False by default, so a save request built without setting this stores day mode.
    bool nightMode = false;
};

struct SettingsSaveNightModeResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct SettingsGetOrientationLockModeRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct SettingsGetOrientationLockModeResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Required on success.
    std::optional<db::OrientationLockMode> mode{};
};

struct SettingsGetPracticeTaskLanguageRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
};

struct SettingsGetPracticeTaskLanguageResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Language code of the deck's practice tasks; "eng" also on failure.
    std::string language = "eng";
};

struct SettingsSavePracticeTaskLanguageRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    // Absent removes the deck's choice.
    std::optional<std::string> language{};
};

struct SettingsSavePracticeTaskLanguageResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct SettingsGetPracticePhraseRangeRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
};

// The deck's practice phrase range; 1 and 3 also on failure.
struct SettingsGetPracticePhraseRangeResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    std::int64_t min = 1;
    std::int64_t max = 3;
};

struct SettingsSavePracticePhraseRangeRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    // Both bounds default to 0 and nothing here checks min <= max, so a sender that sets only max
    // sends min as 0.
    std::int64_t min = 0;
    std::int64_t max = 0;
};

struct SettingsSavePracticePhraseRangeResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

// --- Option records (absent when none is stored or it does not parse) -------

struct AddedPhrasesOptionsLoadRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct AddedPhrasesOptionsLoadResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // A stored record that fails to parse reads the same as none stored, so absence here does not
    // tell the caller which case it was.
    std::optional<db::AddedPhrasesOptions> options{};
};

struct AddedPhrasesOptionsSaveRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    db::AddedPhrasesOptions options{};
};

struct AddedPhrasesOptionsSaveResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

// --- Phrase list -------------------------------------------------------------

struct PhraseListByDeckRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    // When true, only phrases the user has not answered are counted and paged.
    bool unansweredOnly = false;
    // From 0; 50 phrases a page.
    std::int64_t page = 0;
    bool includeTotalCount = false;
};

struct PhraseListByDeckResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Carries no required-on-success rule, unlike the search response, so a reader should not
    // assume a success always fills it.
    std::optional<std::vector<db::Phrase>> phrases{};
    // Present only when asked for.
    std::optional<std::int64_t> totalCount{};
};

struct RepeatOptionsLoadRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct RepeatOptionsLoadResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    std::optional<db::RepeatOptions> options{};
};

struct RepeatOptionsSaveRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    db::RepeatOptions options{};
};

struct RepeatOptionsSaveResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct SearchOptionsLoadRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct SearchOptionsLoadResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    std::optional<db::SearchOptions> options{};
};

struct SearchOptionsSaveRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    db::SearchOptions options{};
};

struct SearchOptionsSaveResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

// --- Phrase search -----------------------------------------------------------

struct SearchPhrasesRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    // As typed.
    std::string query{};
    // Sent with every page request, so later pages of one query must repeat the same options to
    // page over the same results.
    db::SearchOptions options{};
    // From 0; 50 phrases a page.
    std::int64_t page = 0;
    // When false, the response's totalCount stays absent even on success.
    bool includeTotalCount = false;
    // The sender's tag of its latest search; copied into the response.
    std::string queryTag{};
};

struct SearchPhrasesResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Required on success.
    std::optional<std::vector<db::Phrase>> phrases{};
    // Present only when asked for.
    std::optional<std::int64_t> totalCount{};
    // The request's, also on failure.
    std::string queryTag{};
};

}  // namespace mivor::app
