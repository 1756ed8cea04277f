// The handlers of login, statistics and the log export. Each runs its use
// case through the request runner and puts the result into its response.
//
// Logout and logout everywhere cancel the per-deck input-history timers only
// after the use case succeeded: a failed logout everywhere keeps the tokens,
// and so the timers stay armed too. The code submission tells a rejected code
// apart from other failures; nothing here logs the code or a token.

#include "application/workers/backend_worker.h"

#include "application/usecases/auth_use_cases.h"
#include "application/usecases/logs_use_cases.h"
#include "application/usecases/stats_use_cases.h"
#include "application/workers/dto/stats_login_logs_dto.h"
#include "core/app_logger.h"
#include "protocol/api_errors.h"
#include "protocol/input_history/user_text_history_sync.h"

#include <asio/awaitable.hpp>

#include <string>
#include <utility>

namespace mivor::app {

namespace {

// The text the runner gives a rejected code: the exception's own, which no
// other failure has (every other kind carries a "<Kind>: " prefix).
const std::string& rejectedCodeText() {
    static const std::string text = protocol::InvalidMagicCodeException().what();
    return text;
}

// Both objects belong to the worker, which outlives the coroutine.
asio::awaitable<void> logoutThenCancelTimers(AuthUseCases& auth,
                                             protocol::UserTextHistorySync& history) {
    co_await auth.logout();
    history.cancelAll();
}

asio::awaitable<void> logoutEverywhereThenCancelTimers(AuthUseCases& auth,
                                                       protocol::UserTextHistorySync& history) {
    co_await auth.logoutEverywhere();
    history.cancelAll();
}

}  // namespace

// --- Login ---------------------------------------------------------------------

void BackendWorker::handle(AuthRequestMagicCodeRequest request) {
    AuthUseCases& auth = authUseCases();
    runner().run(std::move(request), [&auth](const AuthRequestMagicCodeRequest& r) {
        return auth.requestMagicCode(r.email);
    });
}

void BackendWorker::handle(AuthSubmitMagicCodeRequest request) {
    AuthUseCases& auth = authUseCases();
    runner().run(
        std::move(request),
        [&auth](const AuthSubmitMagicCodeRequest& r) { return auth.submitMagicCode(r.code); },
        // invalidCode false on success is the response's default.
        detail::NoFill{},
        // The runner has already made a budget's or the token bridge's
        // time-out "timeout: <message>" and any other failure its text; only
        // a code the service rejected reads otherwise. The login stays
        // pending, so the user may try another code.
        [](AuthSubmitMagicCodeResponse& response) {
            if (response.error == rejectedCodeText()) {
                response.error = "Invalid magic code";
                response.invalidCode = true;
            }
        });
}

void BackendWorker::handle(AuthCancelLoginRequest request) {
    AuthUseCases& auth = authUseCases();
    runner().run(std::move(request),
                 [&auth](const AuthCancelLoginRequest&) { auth.cancelLogin(); });
}

void BackendWorker::handle(AuthLogoutRequest request) {
    AuthUseCases& auth = authUseCases();
    protocol::UserTextHistorySync& history = userTextHistorySync();
    runner().run(std::move(request), [&auth, &history](const AuthLogoutRequest&) {
        return logoutThenCancelTimers(auth, history);
    });
}

void BackendWorker::handle(AuthLogoutEverywhereRequest request) {
    AuthUseCases& auth = authUseCases();
    protocol::UserTextHistorySync& history = userTextHistorySync();
    runner().run(std::move(request), [&auth, &history](const AuthLogoutEverywhereRequest&) {
        return logoutEverywhereThenCancelTimers(auth, history);
    });
}

// --- Statistics ------------------------------------------------------------------

void BackendWorker::handle(StatsGetAllRequest request) {
    StatsUseCases& stats = statsUseCases();
    runner().run(
        std::move(request),
        [&stats](const StatsGetAllRequest& r) {
            return stats.getAll(StatsGetAllInput{r.deckUuid, r.fromMonth, r.toMonth});
        },
        [](StatsGetAllResponse& response, StatsGetAllOutput output) {
            response.sections = std::move(output.sections);
        });
}

void BackendWorker::handle(StatsDeleteStaleDailyRequest request) {
    StatsUseCases& stats = statsUseCases();
    runner().run(std::move(request), [&stats](const StatsDeleteStaleDailyRequest& r) {
        stats.deleteStaleDailyStats(StatsDeleteStaleDailyInput{r.cutoffDay});
    });
}

void BackendWorker::handle(StatsDetectDiscrepancyRequest request) {
    StatsUseCases& stats = statsUseCases();
    core::AppLogger& log = logger();
    runner().run(
        std::move(request),
        [&stats, &log](const StatsDetectDiscrepancyRequest& r) {
            return stats.detectDiscrepancy(StatsDetectDiscrepancyInput{r.deckUuid}, log);
        },
        [](StatsDetectDiscrepancyResponse& response, StatsDetectDiscrepancyOutput output) {
            response.discrepancyDetected = output.discrepancyDetected;
        });
}

void BackendWorker::handle(StatsRecalculateRequest request) {
    StatsUseCases& stats = statsUseCases();
    core::AppLogger& log = logger();
    runner().run(std::move(request), [&stats, &log](const StatsRecalculateRequest& r) {
        return stats.recalculate(StatsRecalculateInput{r.deckUuid}, log);
    });
}

// --- Logs --------------------------------------------------------------------------

void BackendWorker::handle(LogsExportRequest request) {
    LogsUseCases& logs = logsUseCases();
    runner().run(
        std::move(request), [&logs](const LogsExportRequest&) { return logs.exportLogs(); },
        [](LogsExportResponse& response, ExportLogsResult result) {
            response.savedPath = std::move(result.savedPath);
        });
}

}  // namespace mivor::app
