/*
 * Wraps the deck requests to the worker. Reads and writes go through sendOrThrow or
 * sendWriteOrThrow and throw on failure. predictMinReps and the two recalculations catch every
 * exception and return a result record instead. getAll also records a successful load, which
 * hasLoadedDecks reports. The two recalculations share runRecalculation, which waits on the
 * interface side as long as the budget written into the request.
 */
#include "ui/controllers/decks_controller.h"

#include "core/errors.h"

#include <chrono>
#include <exception>
#include <utility>

namespace mivor::ui {
namespace {

// The interface-side wait for predictMinReps, longer than the client's default wait used by the
// reads.
constexpr std::chrono::milliseconds kPredictLimit{60000};
// Sent to the worker as timeoutMs; kRecalculationLimit makes the interface wait the same 300000
// ms.
constexpr std::int64_t kRecalculationBudgetMs = 300000;
constexpr std::chrono::milliseconds kRecalculationLimit{300000};

// Runs one record request: the response's success and error, or, when the
// request itself failed, false with "Timed out" or the failure's text.
template <typename Request>
QCoro::Task<RecalculationResult> runRecalculation(BackendClientBase* client, Request request) {
    RecalculationResult result;
    // Every exception from send is caught, so the task never throws. TimeoutException is caught
    // first so that it maps to kRecordTimedOut instead of its own text.
    try {
        auto response = co_await client->send(std::move(request), kRecalculationLimit);
        result.success = response.success;
        // An error is set only on failure. A failed response without text reports an empty string,
        // so error is present whenever success is false.
        result.error = response.success ? std::nullopt : std::optional<std::string>(response.error.value_or(""));
    } catch (const core::TimeoutException&) {
        result.error = kRecordTimedOut;
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    co_return result;
}

}  // namespace

QCoro::Task<std::vector<db::Deck>> DecksController::getAll() {
    app::DeckGetAllRequest request;
    auto response = co_await sendOrThrow(client(), std::move(request));
    // Set only after sendOrThrow returned, so a thrown failure leaves hasLoadedDecks as it was.
    m_loadedDecks = true;
    // An absent deck list becomes an empty vector.
    co_return std::move(response.decks).value_or(std::vector<db::Deck>{});
}

QCoro::Task<db::Deck> DecksController::create(std::string name, std::string sourceLanguage,
                                              std::vector<std::string> targetLanguages) {
    app::DeckCreateRequest request;
    request.name = std::move(name);
    request.sourceLanguage = std::move(sourceLanguage);
    request.targetLanguages = std::move(targetLanguages);
    // A retry after a shorter wait would create the deck twice.
    auto response = co_await sendWriteOrThrow(client(), std::move(request));
    // A successful response must still carry the new deck; without one, StateError is thrown
    // rather than returning a default deck.
    if (!response.deck) {
        throw core::StateError("create returned success=true with null deck");
    }
    co_return *std::move(response.deck);
}

QCoro::Task<void> DecksController::update(std::string deckUuid, std::string name, std::string sourceLanguage,
                                          std::vector<std::string> targetLanguages) {
    app::DeckUpdateRequest request;
    request.deckUuid = std::move(deckUuid);
    request.name = std::move(name);
    request.sourceLanguage = std::move(sourceLanguage);
    request.targetLanguages = std::move(targetLanguages);
    co_await sendWriteOrThrow(client(), std::move(request));
}

QCoro::Task<void> DecksController::deleteDeck(std::string deckUuid) {
    app::DeckDeleteRequest request;
    request.deckUuid = std::move(deckUuid);
    co_await sendWriteOrThrow(client(), std::move(request));
}

QCoro::Task<std::map<std::string, std::int64_t>> DecksController::getPhraseCounts(
    std::vector<std::string> deckUuids) {
    app::DeckGetPhraseCountsRequest request;
    request.deckUuids = std::move(deckUuids);
    auto response = co_await sendOrThrow(client(), std::move(request));
    // The map is returned as the worker gave it; uuids it lacks are not filled in here.
    co_return std::move(response.counts);
}

QCoro::Task<std::map<std::string, double>> DecksController::getLearnedPhraseQuantities(
    std::vector<std::string> deckUuids) {
    app::DeckGetLearnedPhraseQuantitiesRequest request;
    request.deckUuids = std::move(deckUuids);
    auto response = co_await sendOrThrow(client(), std::move(request));
    co_return std::move(response.quantities);
}

// Unlike the reads, this calls send directly and folds every outcome into the record. minReps is
// copied only on success, so every failure keeps 0.
QCoro::Task<PredictMinRepsResult> DecksController::predictMinReps(std::string deckUuid, double horizonHours) {
    app::DeckPredictMinRepsRequest request;
    request.deckUuid = std::move(deckUuid);
    request.horizonHours = horizonHours;
    PredictMinRepsResult result;
    try {
        auto response = co_await client()->send(std::move(request), kPredictLimit);
        if (response.success) {
            result.minReps = response.minReps;
            result.success = true;
        } else {
            result.error = response.error.value_or("");
        }
    } catch (const core::TimeoutException&) {
        result.error = kRecordTimedOut;
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    co_return result;
}

QCoro::Task<RecalculationResult> DecksController::recalculateStats(std::string deckUuid) {
    app::StatsRecalculateRequest request;
    // The budget travels in the request so the worker knows how long it may run.
    request.timeoutMs = kRecalculationBudgetMs;
    request.deckUuid = std::move(deckUuid);
    co_return co_await runRecalculation(client(), std::move(request));
}

QCoro::Task<RecalculationResult> DecksController::recalculateNextRepeatAt(std::string deckUuid) {
    app::DeckRecalculateNextRepeatAtRequest request;
    request.timeoutMs = kRecalculationBudgetMs;
    request.deckUuid = std::move(deckUuid);
    co_return co_await runRecalculation(client(), std::move(request));
}

}  // namespace mivor::ui
