#pragma once

// Decks, deck counts and the long deck operations. A failed response throws
// PlainException with the worker's error text alone; the worker client's own
// failures pass unchanged. The three record methods never throw: they report
// every failure in their record. Interface thread only.

#include "database/rows/deck.h"
#include "ui/controllers/controller.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {

// What predictMinReps reports; `error` is absent on success.
struct PredictMinRepsResult {
    std::optional<std::string> error;
    std::int64_t minReps = 0;
    bool success = false;

    friend bool operator==(const PredictMinRepsResult&, const PredictMinRepsResult&) = default;
};

// What a recalculation reports; `error` is absent on success.
struct RecalculationResult {
    std::optional<std::string> error;
    bool success = false;

    friend bool operator==(const RecalculationResult&, const RecalculationResult&) = default;
};

// The error of a record whose request ran out of time on the interface side.
inline constexpr const char* kRecordTimedOut = "Timed out";

class DecksController final : public Controller {
public:
    using Controller::Controller;

    QCoro::Task<std::vector<db::Deck>> getAll();
    // True once a getAll() has succeeded in this controller's life (the
    // application's run): the database has been opened at least once.
    bool hasLoadedDecks() const noexcept { return m_loadedDecks; }
    // create, update and deleteDeck wait for the worker's own answer
    // (workerAnswerLimit); the reads wait the client's 10 s.
    // The new deck. Throws StateError "create returned success=true with
    // null deck" when a successful response carries none.
    QCoro::Task<db::Deck> create(std::string name, std::string sourceLanguage,
                                 std::vector<std::string> targetLanguages);
    QCoro::Task<void> update(std::string deckUuid, std::string name, std::string sourceLanguage,
                             std::vector<std::string> targetLanguages);
    // Named for the worker's "delete" operation (a keyword in C++).
    QCoro::Task<void> deleteDeck(std::string deckUuid);
    // Phrases not deleted, by deck uuid.
    QCoro::Task<std::map<std::string, std::int64_t>> getPhraseCounts(std::vector<std::string> deckUuids);
    // Learned phrase quantity, by deck uuid.
    QCoro::Task<std::map<std::string, double>> getLearnedPhraseQuantities(std::vector<std::string> deckUuids);

    // Waits 60 s. Never throws: a failed response gives (its error, 0,
    // false), the client's time-out ("Timed out", 0, false), any other
    // failure (its text, 0, false).
    QCoro::Task<PredictMinRepsResult> predictMinReps(std::string deckUuid, double horizonHours);
    // Budget and wait 300 s each. Never throw, as predictMinReps.
    QCoro::Task<RecalculationResult> recalculateStats(std::string deckUuid);
    QCoro::Task<RecalculationResult> recalculateNextRepeatAt(std::string deckUuid);

private:
    bool m_loadedDecks = false;
};

}  // namespace mivor::ui
