// The start-up housekeeping pass. Each step is a coroutine over the shared
// record rather than over the controller, so a pass still waiting when the
// application ends finds `alive` false and stops.

#include "ui/app/startup_maintenance_controller.h"

#include "core/app_logger.h"
#include "core/errors.h"
#include "core/period_keys.h"
#include "database/rows/deck.h"
#include "ui/common/guarded_start.h"
#include "ui/foundation/notifiers.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace mivor::ui {

// Each step coroutine holds its own reference to this record, so the record outlives a destroyed
// controller while any step is still suspended.
struct StartupMaintenanceController::Shared {
    BackendClientBase* client = nullptr;
    const core::Clock* clock = nullptr;
    std::function<void(const std::string&)> showError;
    std::function<void(const std::string&)> showInfo;
    // Cleared only by the controller's destructor. Steps test it after their waits before using
    // the client or the two callbacks.
    bool alive = true;
};

namespace {

using Shared = StartupMaintenanceController::Shared;
using SharedRef = std::shared_ptr<Shared>;

// Together with kPhrasesPerStep, this sets a deck's rescheduling budget at 6000 ms for each
// started block of 1000 phrases.
constexpr std::int64_t kBudgetStepMs = 6000;
constexpr std::int64_t kPhrasesPerStep = 1000;

// One deck's rescheduling.
struct RecalcResult {
    std::string deckName;
    bool success = false;
    // Stays 0 unless the worker reported success.
    std::int64_t updated = 0;
};

void warnMaintenance(const std::string& message) {
    core::AppLogger::instance(StartupMaintenanceController::kLoggerName).warning(message);
}

std::string inQuotes(const std::string& name) {
    return "\"" + name + "\"";
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        // For example, {"A", "B"} gives "A, B", and an empty vector gives "".
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// An absent error becomes "", so the logged message then ends with ": ".
std::string errorOf(const std::optional<std::string>& error) {
    return error.value_or("");
}

std::string currentFailure() {
    return core::failureText(std::current_exception());
}

// The outcome is only logged, never shown to the user. Nothing of the record is used after the
// wait, so no alive check is needed.
QCoro::Task<void> runDictMaintenance(SharedRef shared) {
    std::optional<std::string> failure;
    try {
        app::RefreshDictionaryCacheRequest request;
        const auto response = co_await shared->client->send(std::move(request));
        if (!response.success) {
            warnMaintenance("Dict cache refresh failed: " + errorOf(response.error));
        }
    } catch (...) {
        failure = currentFailure();
    }
    if (failure) {
        warnMaintenance("Dict cache refresh failed: " + *failure);
    }
}

QCoro::Task<void> runInfoFetch(SharedRef shared) {
    std::optional<std::string> failure;
    try {
        app::InfoFetchRequest request;
        const auto response = co_await shared->client->send(std::move(request));
        if (!response.success) {
            warnMaintenance("Info fetch failed: " + errorOf(response.error));
        }
    } catch (...) {
        failure = currentFailure();
    }
    if (failure) {
        warnMaintenance("Info fetch failed: " + *failure);
    }
}

// The decks, or absent (logged with `what`) when they could not be read.
QCoro::Task<std::optional<std::vector<db::Deck>>> fetchDecks(SharedRef shared, std::string what) {
    // Reaching the warning below means the request failed or threw, and both paths set failure
    // before it is dereferenced.
    std::optional<std::string> failure;
    try {
        app::DeckGetAllRequest request;
        auto response = co_await shared->client->send(std::move(request));
        if (response.success) {
            // A successful response that carries no deck list counts as an empty list, not as a
            // failure.
            co_return std::move(response.decks).value_or(std::vector<db::Deck>{});
        }
        failure = errorOf(response.error);
    } catch (...) {
        failure = currentFailure();
    }
    warnMaintenance(what + ": " + *failure);
    co_return std::nullopt;
}

// The budget goes both to the worker as timeoutMs and to send as its wait limit. A timeout
// therefore arrives either as a "timeout:" error from the worker or as core::TimeoutException from
// the client. Each one shows one error for this deck while the controller exists. Any other
// failure just leaves success false for the summary.
QCoro::Task<RecalcResult> recalculateInBudget(SharedRef shared, db::Deck deck, std::int64_t budgetMs) {
    RecalcResult result{deck.name, false, 0};
    bool timedOut = false;
    try {
        app::DeckRecalculateNextRepeatAtRequest request;
        request.deckUuid = deck.deckUuid;
        request.timeoutMs = budgetMs;
        const auto response = co_await shared->client->send(std::move(request), std::chrono::milliseconds(budgetMs));
        if (response.success) {
            result.success = true;
            result.updated = response.updatedCount;
        } else {
            // Only the worker's own budget says "timeout:".
            timedOut = errorOf(response.error).rfind("timeout:", 0) == 0;
        }
    } catch (const core::TimeoutException&) {
        timedOut = true;
    } catch (...) {
        // Any other failure counts in the summary only.
    }
    if (timedOut && shared->alive) {
        shared->showError("Rescheduling failed for deck " + inQuotes(deck.name) + " due to timeout");
    }
    co_return result;
}

QCoro::Task<void> runNextRepeatAtMaintenance(SharedRef shared) {
    // The decks are read once. A failed read, an empty list or a gone controller ends the
    // rescheduling without showing anything.
    const std::optional<std::vector<db::Deck>> decks = co_await fetchDecks(shared, "Failed to fetch decks");
    if (!shared->alive || !decks || decks->empty()) {
        co_return;
    }

    // One deck at a time, in the list's order; one failure stops no other.
    std::vector<db::Deck> flagged;
    for (const db::Deck& deck : *decks) {
        std::optional<std::string> failure;
        try {
            app::DeckDetectNextRepeatAtDiscrepancyRequest request;
            request.deckUuid = deck.deckUuid;
            // Detections run one after another; each waits for the previous deck's answer.
            const auto response = co_await shared->client->send(std::move(request));
            if (!response.success) {
                failure = errorOf(response.error);
            } else if (response.discrepancy) {
                flagged.push_back(deck);
            }
        } catch (...) {
            failure = currentFailure();
        }
        // Tested before logging, so nothing is logged or sent once the controller is gone.
        if (!shared->alive) {
            co_return;
        }
        if (failure) {
            warnMaintenance("Detection failed for deck " + inQuotes(deck.name) + ": " + *failure);
        }
    }
    if (flagged.empty()) {
        co_return;
    }

    std::map<std::string, std::int64_t> counts;
    std::optional<std::string> countFailure;
    try {
        // One request covers every flagged deck. If it fails, the failure is logged and no deck is
        // rescheduled.
        app::DeckGetPhraseCountsRequest request;
        for (const db::Deck& deck : flagged) {
            request.deckUuids.push_back(deck.deckUuid);
        }
        auto response = co_await shared->client->send(std::move(request));
        if (response.success) {
            counts = std::move(response.counts);
        } else {
            countFailure = errorOf(response.error);
        }
    } catch (...) {
        countFailure = currentFailure();
    }
    if (!shared->alive) {
        co_return;
    }
    if (countFailure) {
        warnMaintenance("Failed to fetch phrase counts: " + *countFailure);
        co_return;
    }

    // All flagged decks at once; the tasks start as they are made.
    std::vector<QCoro::Task<RecalcResult>> running;
    std::vector<std::string> names;
    for (const db::Deck& deck : flagged) {
        const auto found = counts.find(deck.deckUuid);
        // A deck missing from the counts is treated as having 0 phrases, which still gets the
        // minimum budget of 6000 ms.
        const std::int64_t phrases = found == counts.end() ? 0 : found->second;
        running.push_back(recalculateInBudget(shared, deck, StartupMaintenanceController::rescheduleBudgetMs(phrases)));
        names.push_back(deck.name);
    }
    // Shown before any result is awaited. For example, two flagged decks "A" and "B" give "Started
    // rescheduling review dates for 2 decks: A, B".
    shared->showInfo("Started rescheduling review dates for " + std::to_string(flagged.size()) +
                     " decks: " + joined(names));

    std::vector<RecalcResult> results;
    for (QCoro::Task<RecalcResult>& task : running) {
        // The tasks are awaited in list order, but they are already running, so this order does
        // not put them one after another.
        results.push_back(co_await std::move(task));
    }
    if (!shared->alive) {
        co_return;
    }
    std::int64_t ok = 0;
    std::int64_t updated = 0;
    std::vector<std::string> failed;
    for (const RecalcResult& result : results) {
        if (result.success) {
            ++ok;
            updated += result.updated;
        } else {
            failed.push_back(result.deckName);
        }
    }
    const std::string k = std::to_string(results.size());
    // For example, three results with deck "C" failing give "Rescheduling succeeded for 2 of 3
    // decks; failed for: C". A deck that timed out has already had its own error, and is named
    // here again.
    if (!failed.empty()) {
        shared->showError("Rescheduling succeeded for " + std::to_string(ok) + " of " + k +
                          " decks; failed for: " + joined(failed));
    } else {
        shared->showInfo("Rescheduled review dates for " + k + " decks (" + std::to_string(updated) +
                         " phrases updated)");
    }
    // The rescheduled phrases are synchronised next.
    shared->client->sendWakeUp();
}

QCoro::Task<void> runStatsMaintenance(SharedRef shared) {
    std::optional<std::string> failure;
    try {
        app::StatsDeleteStaleDailyRequest request;
        request.cutoffDay = StartupMaintenanceController::staleDailyCutoff(shared->clock->now());
        const auto response = co_await shared->client->send(std::move(request));
        if (!response.success) {
            failure = errorOf(response.error);
        }
    } catch (...) {
        failure = currentFailure();
    }
    if (!shared->alive) {
        co_return;
    }
    if (failure) {
        warnMaintenance("Failed to delete stale daily stats: " + *failure);
    }

    const std::optional<std::vector<db::Deck>> decks =
        co_await fetchDecks(shared, "Failed to fetch decks for stats maintenance");
    // Unlike the rescheduling, an empty deck list only makes the loop below run zero times.
    if (!shared->alive || !decks) {
        co_return;
    }
    for (const db::Deck& deck : *decks) {
        std::optional<std::string> detectFailure;
        bool discrepancy = false;
        try {
            app::StatsDetectDiscrepancyRequest request;
            request.deckUuid = deck.deckUuid;
            const auto response = co_await shared->client->send(std::move(request));
            if (response.success) {
                // A successful response without the flag counts as no discrepancy.
                discrepancy = response.discrepancyDetected.value_or(false);
            } else {
                detectFailure = errorOf(response.error);
            }
        } catch (...) {
            detectFailure = currentFailure();
        }
        if (!shared->alive) {
            co_return;
        }
        // A failed detection leaves discrepancy false, so after this warning the deck is skipped
        // rather than recalculated.
        if (detectFailure) {
            warnMaintenance("Stats discrepancy detection failed for " + inQuotes(deck.name) + ": " + *detectFailure);
        }
        if (!discrepancy) {
            continue;
        }
        std::optional<std::string> recalcFailure;
        try {
            app::StatsRecalculateRequest request;
            request.deckUuid = deck.deckUuid;
            const auto response = co_await shared->client->send(std::move(request));
            if (!response.success) {
                recalcFailure = errorOf(response.error);
            }
        } catch (...) {
            recalcFailure = currentFailure();
        }
        if (!shared->alive) {
            co_return;
        }
        if (recalcFailure) {
            warnMaintenance("Stats recalculation failed for " + inQuotes(deck.name) + ": " + *recalcFailure);
        }
    }
}

}  // namespace

// Empty seams fall back to the system clock and to the two notifiers. The fallback lambdas call
// the notifiers only when a text is shown.
StartupMaintenanceController::StartupMaintenanceController(BackendClientBase& client, StartupMaintenanceSeams seams)
    : Controller(client), m_shared(std::make_shared<Shared>()) {
    m_shared->client = &client;
    m_shared->clock = seams.clock != nullptr ? seams.clock : &core::systemClock();
    m_shared->showError =
        seams.showError ? std::move(seams.showError) : [](const std::string& text) { ErrorNotifier::showError(text); };
    m_shared->showInfo =
        seams.showInfo ? std::move(seams.showInfo) : [](const std::string& text) { InfoNotifier::showInfo(text); };
}

StartupMaintenanceController::~StartupMaintenanceController() {
    // Only marks the record. Suspended steps keep it alive through their own references and stop
    // at their next check.
    m_shared->alive = false;
}

QCoro::Task<void> StartupMaintenanceController::runStartupMaintenance(bool isLoggedIn) {
    // m_hasRun is set before the first wait, so a second call that arrives while the first pass is
    // suspended also returns at once.
    if (m_hasRun) {
        co_return;
    }
    m_hasRun = true;
    // Nothing of `this` is touched after the first wait.
    const SharedRef shared = m_shared;
    // Handed to startGuarded and not awaited here, so the pass can complete while these two are
    // still running.
    startGuarded(runDictMaintenance(shared), kLoggerName, "Dict cache refresh failed");
    if (isLoggedIn) {
        startGuarded(runInfoFetch(shared), kLoggerName, "Info fetch failed");
    }
    std::optional<std::string> failure;
    try {
        co_await runNextRepeatAtMaintenance(shared);
        // Statistics maintenance starts only after the whole rescheduling step has finished, and
        // only if the controller still exists.
        if (shared->alive) {
            co_await runStatsMaintenance(shared);
        }
    } catch (...) {
        failure = currentFailure();
    }
    // A failure that escapes after the controller is gone goes unreported.
    if (failure && shared->alive) {
        shared->showError("Startup maintenance failed: " + *failure);
    }
}

std::int64_t StartupMaintenanceController::rescheduleBudgetMs(std::int64_t phraseCount) {
    // Ceiling division, with negative counts treated as 0: 0 phrases give 0 steps, raised to the
    // minimum of 6000 ms; 1000 give 1 step, 6000 ms; 1001 give 2 steps, 12000 ms; 2500 give 3
    // steps, 18000 ms.
    const std::int64_t steps = (std::max<std::int64_t>(phraseCount, 0) + kPhrasesPerStep - 1) / kPhrasesPerStep;
    return std::max(kBudgetStepMs, steps * kBudgetStepMs);
}

std::string StartupMaintenanceController::staleDailyCutoff(core::UtcMicros now) {
    // Appending "01" to the previous month's key names that month's first day.
    return core::prevMonth(core::localMonthKey(now)) + "01";
}

}  // namespace mivor::ui
