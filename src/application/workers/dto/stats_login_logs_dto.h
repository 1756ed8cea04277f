#pragma once

// Worker messages for login by e-mail code and logout, the statistics table
// and its maintenance, and the log export. Month keys are "YYYYMM" of the
// UTC calendar, day keys "YYYYMMDD" of the local calendar. A response's
// payload defaults are what its error response carries.

#include "application/workers/dto/base_dto.h"
#include "application/workers/dto/worker_catalogue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

// One day of a month section.
struct StatsDayRow {
    std::string day{};
    std::int64_t nNewPhrases = 0;
    std::int64_t nAnswers = 0;
    std::int64_t nCorrectAnswers = 0;
    // The day's change of the learned phrase quantity.
    double learnedPhraseQuantity = 0.0;
    std::int64_t sessionDurationSeconds = 0;
    // Running learned phrase quantity before and after the day.
    double lpqIn = 0.0;
    double lpqOut = 0.0;

    friend bool operator==(const StatsDayRow&, const StatsDayRow&) = default;
};

// One month of a deck's statistics with its day rows.
struct StatsMonthSection {
    std::string month{};
    std::int64_t nNewPhrases = 0;
    std::int64_t nAnswers = 0;
    std::int64_t nCorrectAnswers = 0;
    double learnedPhraseQuantity = 0.0;
    std::int64_t sessionDurationSeconds = 0;
    double lpqIn = 0.0;
    double lpqOut = 0.0;
    // Newest day first; present (possibly empty) only for the current and
    // the previous UTC month.
    std::optional<std::vector<StatsDayRow>> dailyRows{};

    friend bool operator==(const StatsMonthSection&, const StatsMonthSection&) = default;
};

// --- Login -------------------------------------------------------------------

struct AuthRequestMagicCodeRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string email{};
};

struct AuthRequestMagicCodeResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct AuthSubmitMagicCodeRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    // The code from the e-mail.
    std::string code{};
};

struct AuthSubmitMagicCodeResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // True only when the service rejected the code.
    bool invalidCode = false;
};

struct AuthCancelLoginRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct AuthCancelLoginResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct AuthLogoutRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct AuthLogoutResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct AuthLogoutEverywhereRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct AuthLogoutEverywhereResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

// --- Statistics --------------------------------------------------------------

struct StatsGetAllRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
    // Absent: from the first month.
    std::optional<std::string> fromMonth{};
    // Absent: up to the present UTC month.
    std::optional<std::string> toMonth{};
};

struct StatsGetAllResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Oldest month first. Required on success.
    std::optional<std::vector<StatsMonthSection>> sections{};
};

struct StatsDeleteStaleDailyRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    // Day key.
    std::string cutoffDay{};
};

struct StatsDeleteStaleDailyResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct StatsDetectDiscrepancyRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
};

struct StatsDetectDiscrepancyResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Required on success.
    std::optional<bool> discrepancyDetected{};
};

struct StatsRecalculateRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    std::string deckUuid{};
};

struct StatsRecalculateResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

// --- Logs --------------------------------------------------------------------

struct LogsExportRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct LogsExportResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // Full path of the written archive. Required on success.
    std::optional<std::string> savedPath{};
};

}  // namespace mivor::app
