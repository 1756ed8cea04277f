#pragma once

// The application operations on decks: create, update, soft-delete and list
// them (each change queued for synchronisation like a phrase change), the
// per-deck figures of the deck list and the review screen, the choice of the
// next phrases to review, and two maintenance operations that keep the stored
// next review times equal to the scheduling formula.
//
// Outbox items: object type "deck", the row as written in its proto3 JSON
// form, base version 0 for a new deck, else the version read in the
// transaction; a local change never changes a deck's version.
//
// Everything runs on the worker thread that owns the database. Only the
// maintenance scans suspend (between their batches); the others are
// synchronous.

#include "application/usecases/deck_inputs.h"
#include "core/app_logger.h"
#include "core/randomness.h"
#include "database/mivor_database.h"
#include "database/rows/deck.h"
#include "database/rows/outbox_item.h"
#include "database/rows/phrase.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::db {
class SettingsDao;
}

namespace mivor::app {

class DeckUseCases {
public:
    // Gives a new version 7 UUID text (new decks, outbox mutation ids).
    using UuidGenerator = std::function<std::string()>;
    // Wakes the synchronisation; returns at once and never fails.
    using DataChangedCallback = std::function<void()>;
    // Starts a refresh of the supported-dictionary list without waiting.
    using DictLanguagesChangedCallback = std::function<void()>;
    // (phrase, horizon in hours, now) → reviews predicted within the horizon.
    using MinRepsPredictor =
        std::function<std::int64_t(const db::Phrase& phrase, double hours, core::UtcMicros now)>;

    // Phrases per maintenance batch, each read and rewritten in one transaction.
    static constexpr std::int64_t kRecalculateBatchSize = 1000;
    // Most phrases getPhrasesForReview returns.
    static constexpr std::size_t kReviewCount = 2;
    // A stored next review time further than this from the formula's value
    // counts as a discrepancy.
    static constexpr std::int64_t kDiscrepancyToleranceMicros = 1000;

    // The collaborators must outlive the object; the current time is the
    // database's clock. Without a generator, UUIDs are version 7 from that
    // clock; without randomness, a generator of its own seeded from the
    // system; without a predictor, predictMinReps over the decoded history.
    DeckUseCases(db::MivorDatabase& database, DictLanguagesChangedCallback onDictLanguagesChanged,
                 DataChangedCallback onDataChanged, db::SettingsDao& settingsDao,
                 UuidGenerator newUuid = {}, std::unique_ptr<core::Randomness> randomness = {},
                 MinRepsPredictor predictor = {});

    // --- Changes ------------------------------------------------------------
    // Name and source language are normalised (trimmed, white-space runs to
    // one blank); target languages are stored as their compact JSON array
    // text, unchanged. A text that is not UTF-8 is refused with
    // FormatException "<field> is not valid UTF-8" (name, sourceLanguage,
    // targetLanguages) before anything is read or written. After the commit:
    // the data-changed callback, then (create, update) the dictionary check,
    // whose failures are swallowed: a (source, target) pair missing from the
    // stored dictionary list calls the dictionary callback once.

    // A new deck created now, version 1. Returns the row as stored.
    db::Deck create(const CreateDeckInput& input);

    // Rewrites name and languages and stamps the update time. Throws
    // StateError "Deck with UUID <id> does not exist" for a missing or
    // deleted deck (nothing written, no callback).
    void update(const UpdateDeckInput& input);

    // Soft-deletes the deck and clears its search history; its phrases stay.
    // Throws StateError "... does not exist" as update, or "Deck with UUID
    // <id> not found after soft-delete".
    void deleteDeck(const DeleteDeckInput& input);

    // --- Reads --------------------------------------------------------------

    // Every live deck, in no defined order.
    std::vector<db::Deck> getAll();
    // Live phrases per listed deck (0 for unknown ones).
    std::map<std::string, std::int64_t> getPhraseCounts(const std::vector<std::string>& deckUuids);
    // Sum of the learned phrase quantity of each deck's monthly statistics.
    std::map<std::string, double> getLearnedPhraseQuantities(
        const std::vector<std::string>& deckUuids);

    // At most kReviewCount of the (up to five) due phrases, in random order.
    std::vector<db::Phrase> getPhrasesForReview(const GetPhrasesForReviewInput& input);

    // The due count and the answers given since the current local midnight.
    QuickStatsOutput getQuickStats(const GetQuickStatsInput& input);

    // The `limit` newest answers of the deck's 100 most recently answered
    // phrases, newest first, and those phrases. Stops decoding once no older
    // answer can make the list. Throws the decoder's failures.
    GetLatestAnswersOutput getLatestAnswers(const GetLatestAnswersInput& input);

    // The predicted reviews within `hours` from now over the deck's phrases
    // postponed until then at most.
    std::int64_t predictMinRepsForDeck(const PredictMinRepsForDeckInput& input);

    // --- Maintenance (the worker's "backend" logger) ------------------------

    // Compares the stored next review time of up to 99 random phrases, a
    // third from each third of the deck's creation span, with the formula's
    // value; true when one differs by more than kDiscrepancyToleranceMicros.
    // Logs progress at information level; a failure is logged at severe
    // level and rethrown.
    bool detectNextRepeatAtDiscrepancy(const DetectNextRepeatAtDiscrepancyInput& input,
                                       core::AppLogger& logger);

    // Rewrites every live phrase whose stored next review time differs from
    // the formula (update time = now, queued with base = its version), in
    // batches of kRecalculateBatchSize, oldest created first, each read and
    // written in one transaction, letting other work run between batches.
    // Calls no callback and no statistics hook. A failure is logged at severe
    // level and rethrown; batches committed before it stay. Must run on the
    // worker's loop; the caller keeps the object alive until it ends.
    asio::awaitable<RecalculateNextRepeatAtOutput> recalculateNextRepeatAt(
        RecalculateNextRepeatAtInput input, core::AppLogger& logger);

private:
    db::OutboxItem outboxItem(const db::Deck& row, std::int64_t baseVersion, core::UtcMicros now);
    db::OutboxItem phraseOutboxItem(const db::Phrase& row, core::UtcMicros now);
    db::Deck readLiveDeck(const std::string& deckUuid);
    void dataChanged();
    void triggerDictCacheRefreshIfNeeded(const std::string& source,
                                         const std::vector<std::string>& targets) noexcept;
    bool detect(const std::string& deckUuid, core::AppLogger& logger);
    // Rewrites the batch's stale phrases inside the caller's transaction;
    // returns how many.
    std::int64_t recalculateBatch(const std::vector<db::Phrase>& batch);

    db::MivorDatabase& m_database;
    DictLanguagesChangedCallback m_onDictLanguagesChanged;
    DataChangedCallback m_onDataChanged;
    db::SettingsDao& m_settingsDao;
    UuidGenerator m_newUuid;
    std::unique_ptr<core::Randomness> m_randomness;
    MinRepsPredictor m_predictor;
};

}  // namespace mivor::app
