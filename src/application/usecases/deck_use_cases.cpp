// Deck changes, per-deck figures and the two scheduling maintenance
// operations. The maintenance scans page by a (created_at, phrase_uuid)
// cursor (phrase_keyset_reads.h), so phrases deleted or created by requests
// that run between two batches make the scan neither skip nor repeat a row.

#include "application/usecases/deck_use_cases.h"

#include "application/usecases/phrase_keyset_reads.h"
#include "core/async/sleep.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/numeric.h"
#include "core/review_scheduling.h"
#include "core/utf8_code_points.h"
#include "core/uuid.h"
#include "database/deck_dao.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "database/search_history_dao.h"
#include "database/settings_dao.h"
#include "database/stats_dao.h"
#include "protocol/outbox_payloads.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <queue>
#include <set>
#include <string_view>
#include <utility>

namespace mivor::app {

namespace {

// Object type tags written into outbox items for deck and phrase changes.
constexpr const char* kDeckObjectType = "deck";
constexpr const char* kPhraseObjectType = "phrase";
// Microseconds in one hour, used to turn a horizon in hours into microseconds.
constexpr double kMicrosPerHour = 3'600'000'000.0;

// Decodes a phrase's stored answers, tagging each with the phrase UUID; with `minTimestamp` set,
// the decode is given that lower bound as well.
std::vector<core::Answer> decodeHistory(const db::Phrase& row,
                                        std::optional<core::UtcMicros> minTimestamp = {}) {
    core::AnswerDecodeOptions options;
    options.minTimestamp = minTimestamp;
    options.phraseUuid = row.phraseUuid;
    return core::decodeAnswerHistory(row.answers, row.lastAnsweredAt, options);
}

// Stores target languages as a JSON array text, e.g. {"de","fr"} becomes ["de","fr"].
std::string targetLanguagesJson(const std::vector<std::string>& codes) {
    return nlohmann::json(codes).dump();
}

// Refuses a deck text that is not UTF-8 before anything is written.
void requireValidTexts(const std::string& name, const std::string& sourceLanguage,
                       const std::vector<std::string>& targetLanguages) {
    core::requireValidUtf8(name, "name");
    core::requireValidUtf8(sourceLanguage, "sourceLanguage");
    for (const std::string& target : targetLanguages) {
        core::requireValidUtf8(target, "targetLanguages");
    }
}

// Fallback predictor, used when none is injected: decodes the whole history and asks the
// scheduling core for the minimum repetitions within `hours`.
std::int64_t defaultPrediction(const db::Phrase& phrase, double hours, core::UtcMicros now) {
    return core::predictMinReps(phrase.createdAt, decodeHistory(phrase), now,
                                phrase.postponeRepeatTill, hours);
}

// Inverted comparison, so the priority queue's top is the oldest answer kept and is the first to
// be dropped.
struct OlderFirst {
    bool operator()(const core::Answer& a, const core::Answer& b) const {
        return a.timestamp > b.timestamp;
    }
};

}  // namespace

// Each injected collaborator that is left empty is replaced with a default in the body, so the
// members below are set before any method runs.
DeckUseCases::DeckUseCases(db::MivorDatabase& database,
                           DictLanguagesChangedCallback onDictLanguagesChanged,
                           DataChangedCallback onDataChanged, db::SettingsDao& settingsDao,
                           UuidGenerator newUuid, std::unique_ptr<core::Randomness> randomness,
                           MinRepsPredictor predictor)
    : m_database(database),
      m_onDictLanguagesChanged(std::move(onDictLanguagesChanged)),
      m_onDataChanged(std::move(onDataChanged)),
      m_settingsDao(settingsDao),
      m_newUuid(std::move(newUuid)),
      m_randomness(std::move(randomness)),
      m_predictor(std::move(predictor)) {
    if (!m_newUuid) {
        // The default generator captures the database by reference and reads its clock on each
        // call, so the database must outlive this object.
        m_newUuid = [&database] { return core::uuidV7(database.clock()); };
    }
    if (!m_randomness) {
        m_randomness = std::make_unique<core::DefaultRandomness>();
    }
    if (!m_predictor) {
        m_predictor = defaultPrediction;
    }
}

// --- Shared steps -------------------------------------------------------------

db::OutboxItem DeckUseCases::outboxItem(const db::Deck& row, std::int64_t baseVersion,
                                        core::UtcMicros now) {
    db::OutboxItem item;
    item.mutationUuid = m_newUuid();
    item.objectUuid = row.deckUuid;
    item.objectType = kDeckObjectType;
    item.objectData = protocol::serializeDeckToProto3Json(row);
    item.baseVersion = baseVersion;
    item.queuedAt = now;
    return item;
}

// The base version is the row's current version, which recalculateBatch leaves as read.
db::OutboxItem DeckUseCases::phraseOutboxItem(const db::Phrase& row, core::UtcMicros now) {
    db::OutboxItem item;
    item.mutationUuid = m_newUuid();
    item.objectUuid = row.phraseUuid;
    item.objectType = kPhraseObjectType;
    item.objectData = protocol::serializePhraseToProto3Json(row);
    item.baseVersion = row.version;
    item.queuedAt = now;
    return item;
}

// Throws StateError naming the UUID when the deck read returns no row; callers run it inside their
// transaction, before any write.
db::Deck DeckUseCases::readLiveDeck(const std::string& deckUuid) {
    std::optional<db::Deck> row = m_database.deckDao().getDeckByUuid(deckUuid);
    if (!row) {
        throw core::StateError("Deck with UUID " + deckUuid + " does not exist");
    }
    return std::move(*row);
}

// Called only after a transaction has returned; it is skipped when no callback was given.
void DeckUseCases::dataChanged() {
    if (m_onDataChanged) {
        m_onDataChanged();
    }
}

void DeckUseCases::triggerDictCacheRefreshIfNeeded(
    const std::string& source, const std::vector<std::string>& targets) noexcept {
    // A deck is saved even when the dictionary list cannot be read or the
    // refresh cannot start: the check only warms a cache.
    try {
        // Nothing to check without targets, and nothing to do without a callback.
        if (targets.empty() || !m_onDictLanguagesChanged) {
            return;
        }
        std::set<std::pair<std::string, std::string>> available;
        // When no dictionary list comes back, the set stays empty, so any target counts as
        // missing.
        if (auto dictionaries = m_settingsDao.getDictionaries()) {
            for (const auto& dictionary : *dictionaries) {
                available.emplace(dictionary.source_language(), dictionary.target_language());
            }
        }
        // For example, source "en" with targets "de" and "fr", and only the pair (en, de)
        // available, gives missing = true and one callback.
        const bool missing = std::any_of(targets.begin(), targets.end(), [&](const auto& target) {
            return !available.contains({source, target});
        });
        if (missing) {
            m_onDictLanguagesChanged();
        }
    } catch (...) {
    }
}

// --- Changes --------------------------------------------------------------------

db::Deck DeckUseCases::create(const CreateDeckInput& input) {
    // Validation and normalisation run before the transaction opens, so a bad text throws with
    // nothing written.
    requireValidTexts(input.name, input.sourceLanguage, input.targetLanguages);
    std::string name = db::DeckDao::normalizeText(input.name);
    std::string source = db::DeckDao::normalizeText(input.sourceLanguage);
    db::Deck row = m_database.transaction([&] {
        const core::UtcMicros now = m_database.clock().now();
        db::Deck created;
        created.deckUuid = m_newUuid();
        created.name = std::move(name);
        created.sourceLanguage = std::move(source);
        created.targetLanguages = targetLanguagesJson(input.targetLanguages);
        created.createdAt = now;
        // A new deck starts at version 1, and its outbox item below uses base version 0.
        created.version = 1;
        m_database.deckDao().createDeck(created);
        // The deck row and its outbox item are written in the same transaction, so a deck change
        // is queued for sync together with the row.
        db::insertOrReplace(m_database, outboxItem(created, 0, now));
        return created;
    });
    // Reached only after the transaction returned, so a failed create neither notifies listeners
    // nor starts a refresh.
    dataChanged();
    // Gets the normalised source but the target languages as given, which are also what was
    // stored.
    triggerDictCacheRefreshIfNeeded(row.sourceLanguage, input.targetLanguages);
    return row;
}

void DeckUseCases::update(const UpdateDeckInput& input) {
    requireValidTexts(input.name, input.sourceLanguage, input.targetLanguages);
    std::string name = db::DeckDao::normalizeText(input.name);
    std::string source = db::DeckDao::normalizeText(input.sourceLanguage);
    m_database.transaction([&] {
        // Read inside the transaction, so the outbox base version is the version of the row this
        // update overwrites.
        const db::Deck stored = readLiveDeck(input.deckUuid);
        const core::UtcMicros now = m_database.clock().now();
        db::Deck row = stored;
        row.name = name;
        row.sourceLanguage = source;
        row.targetLanguages = targetLanguagesJson(input.targetLanguages);
        row.updatedAt = now;
        m_database.deckDao().updateDeck(row);
        // Base version is the stored version read before the update.
        db::insertOrReplace(m_database, outboxItem(row, stored.version, now));
    });
    dataChanged();
    triggerDictCacheRefreshIfNeeded(source, input.targetLanguages);
}

void DeckUseCases::deleteDeck(const DeleteDeckInput& input) {
    m_database.transaction([&] {
        // The version is read before the soft delete and becomes the outbox item's base version.
        const std::int64_t version = readLiveDeck(input.deckUuid).version;
        m_database.deckDao().softDeleteDeck(input.deckUuid);
        // The deck's search history goes in the same transaction as the delete.
        m_database.searchHistoryDao().clearDeck(input.deckUuid);
        const std::optional<db::Deck> deleted =
            m_database.deckDao().getDeckByUuidIncludingDeleted(input.deckUuid);
        if (!deleted) {
            throw core::StateError("Deck with UUID " + input.deckUuid +
                                   " not found after soft-delete");
        }
        // Base version is the version read before the delete.
        db::insertOrReplace(m_database, outboxItem(*deleted, version, m_database.clock().now()));
    });
    dataChanged();
}

// --- Reads ----------------------------------------------------------------------

std::vector<db::Deck> DeckUseCases::getAll() {
    return m_database.deckDao().getAllDecks();
}

std::map<std::string, std::int64_t> DeckUseCases::getPhraseCounts(
    const std::vector<std::string>& deckUuids) {
    return m_database.phraseDao().countPhrasesByDeckUuids(deckUuids);
}

std::map<std::string, double> DeckUseCases::getLearnedPhraseQuantities(
    const std::vector<std::string>& deckUuids) {
    return m_database.statsDao().sumLearnedPhraseQuantityByDeckUuids(deckUuids);
}

std::vector<db::Phrase> DeckUseCases::getPhrasesForReview(const GetPhrasesForReviewInput& input) {
    std::vector<db::Phrase> candidates =
        m_database.phraseDao().getPhrasesDueForReview(input.deckUuid);
    // Fisher-Yates over the injected source of chance.
    for (std::size_t i = candidates.size(); i > 1; --i) {
        const auto drawn =
            static_cast<std::size_t>(m_randomness->nextDouble() * static_cast<double>(i));
        // The min keeps the index in range even if a draw times i reaches i.
        std::swap(candidates[i - 1], candidates[std::min(drawn, i - 1)]);
    }
    // The whole due list is shuffled before truncation, so every due phrase has a chance to be
    // among the kReviewCount returned.
    if (candidates.size() > kReviewCount) {
        candidates.resize(kReviewCount);
    }
    return candidates;
}

QuickStatsOutput DeckUseCases::getQuickStats(const GetQuickStatsInput& input) {
    db::PhraseDao& phrases = m_database.phraseDao();
    QuickStatsOutput output;
    output.dueCount = phrases.getNumberOfPhrasesDueForReview(input.deckUuid);
    // Midnight of the current local day, from the database's clock.
    const core::UtcMicros midnight = core::localMidnight(m_database.clock().now());
    // Only the histories of the phrases answered today, decoded from the
    // newest entry back to midnight: on a day of many answers the whole rows
    // and their older answers cost far more than the count.
    core::AnswerDecodeOptions sinceMidnight;
    sinceMidnight.minTimestamp = midnight;
    for (const db::AnswerHistoryOfPhrase& phrase :
         phrases.getAnswerHistoriesSince(input.deckUuid, midnight)) {
        const std::vector<core::Answer> history =
            core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt, sinceMidnight);
        // Counts from the newest entry back and stops at the first one before midnight; answers
        // before midnight are never counted.
        for (auto it = history.rbegin(); it != history.rend() && it->timestamp >= midnight; ++it) {
            ++output.answeredToday;
        }
    }
    return output;
}

GetLatestAnswersOutput DeckUseCases::getLatestAnswers(const GetLatestAnswersInput& input) {
    GetLatestAnswersOutput output;
    // A zero or negative limit returns empty lists without reading any phrase.
    if (input.limit <= 0) {
        return output;
    }
    const auto limit = static_cast<std::size_t>(input.limit);
    // Min-heap of at most `limit` answers: once full, the top is the oldest answer kept.
    std::priority_queue<core::Answer, std::vector<core::Answer>, OlderFirst> heap;
    const std::vector<db::Phrase> answered =
        m_database.phraseDao().getPhrasesWithAnswersByDeck(input.deckUuid);
    for (const db::Phrase& phrase : answered) {
        const bool full = heap.size() >= limit;
        // With the heap full, a row whose last answer is older than the oldest kept one stops the
        // scan, and later rows are not read. For example, with limit 2 holding answers at 50 and
        // 40, a row last answered at 30 stops it.
        if (full && phrase.lastAnsweredAt && *phrase.lastAnsweredAt < heap.top().timestamp) {
            break;
        }
        const std::vector<core::Answer> history =
            decodeHistory(phrase, full ? std::optional(heap.top().timestamp) : std::nullopt);
        for (auto it = history.rbegin(); it != history.rend(); ++it) {
            // Walks from newest to oldest, so the first entry older than the kept minimum ends
            // this row.
            if (heap.size() >= limit && it->timestamp < heap.top().timestamp) {
                break;
            }
            heap.push(*it);
            // Pushing and then popping the oldest keeps exactly the newest `limit` answers,
            // including when timestamps tie.
            if (heap.size() > limit) {
                heap.pop();
            }
        }
    }
    output.answers.reserve(heap.size());
    std::set<std::string> uuids;
    while (!heap.empty()) {
        output.answers.push_back(heap.top());
        uuids.insert(heap.top().phraseUuid.value_or(""));
        heap.pop();
    }
    // The heap pops oldest first; reversing gives newest first.
    std::reverse(output.answers.begin(), output.answers.end());
    // Every listed answer came from a row read above, in this same call on
    // the one connection: reading those rows again by UUID would give the
    // same live rows at twice the cost.
    for (const db::Phrase& phrase : answered) {
        if (uuids.count(phrase.phraseUuid) != 0) {
            output.phrases.emplace(phrase.phraseUuid, phrase);
        }
    }
    return output;
}

std::int64_t DeckUseCases::predictMinRepsForDeck(const PredictMinRepsForDeckInput& input) {
    const core::UtcMicros now = m_database.clock().now();
    // For example, hours = 1.5 gives an end 5,400,000,000 microseconds after now.
    const core::UtcMicros end = now + core::roundHalfAwayFromZero(kMicrosPerHour * input.hours);
    PhraseKeysetReads reads(m_database.connection());
    std::int64_t total = 0;
    std::optional<CreatedCursor> cursor;
    while (true) {
        const std::vector<db::Phrase> page =
            reads.phrasesToShowWithinHorizon(input.deckUuid, end, cursor);
        if (page.empty()) {
            break;
        }
        for (const db::Phrase& phrase : page) {
            total += m_predictor(phrase, input.hours, now);
        }
        // A page shorter than the page size is the last page, so no empty read follows it.
        if (static_cast<std::int64_t>(page.size()) < PhraseKeysetReads::kHorizonPageSize) {
            break;
        }
        // The next page starts strictly after the last row's (created_at, phrase_uuid).
        cursor = CreatedCursor::after(page.back());
    }
    return total;
}

// --- Maintenance ------------------------------------------------------------------

bool DeckUseCases::detectNextRepeatAtDiscrepancy(const DetectNextRepeatAtDiscrepancyInput& input,
                                                 core::AppLogger& logger) {
    // Logs any failure as severe and rethrows it unchanged.
    try {
        return detect(input.deckUuid, logger);
    } catch (const std::exception& failure) {
        logger.severe("detectNextRepeatAtDiscrepancy: failed for deck " + input.deckUuid + ": " +
                      failure.what());
        throw;
    }
}

bool DeckUseCases::detect(const std::string& deck, core::AppLogger& logger) {
    logger.info("detectNextRepeatAtDiscrepancy: starting for deck " + deck);
    db::PhraseDao& phrases = m_database.phraseDao();
    const std::optional<db::CreatedAtBounds> bounds = phrases.getCreatedAtBounds(deck);
    // No created-at bounds means the deck has no phrases, so there is nothing to compare.
    if (!bounds) {
        logger.info("detectNextRepeatAtDiscrepancy: deck " + deck + " has 0 phrases, result=false");
        return false;
    }
    const core::UtcMicros min = bounds->minCreatedAt;
    const core::UtcMicros max = bounds->maxCreatedAt;
    std::vector<db::Phrase> sample;
    if (min == max) {
        // All phrases share one creation time, so a single range from min to max is sampled.
        sample = phrases.samplePhrasesInCreatedAtRange(deck, min, max, true);
    } else {
        const core::UtcMicros span = max - min;
        // Splits the span into thirds; for example, min 0 and max 900 give a = 300 and b = 600.
        // Multiplying before dividing keeps b exact, e.g. span 10 gives b = 6.
        const core::UtcMicros a = min + span / 3;
        const core::UtcMicros b = min + 2 * span / 3;
        std::set<std::string> seen;
        const auto add = [&](std::vector<db::Phrase> part) {
            for (db::Phrase& phrase : part) {
                // Neighbouring ranges share an endpoint, so a phrase at that time can come back
                // twice; the set keeps only its first copy.
                if (seen.insert(phrase.phraseUuid).second) {
                    sample.push_back(std::move(phrase));
                }
            }
        };
        add(phrases.samplePhrasesInCreatedAtRange(deck, min, a, false));
        add(phrases.samplePhrasesInCreatedAtRange(deck, a, b, false));
        // Only the range ending at max gets true as its last argument.
        add(phrases.samplePhrasesInCreatedAtRange(deck, b, max, true));
    }
    logger.info("detectNextRepeatAtDiscrepancy: sampled " + std::to_string(sample.size()) +
                " phrases for deck " + deck);
    std::int64_t maxDiscrepancy = 0;
    for (const db::Phrase& phrase : sample) {
        const core::UtcMicros expected =
            core::computeNextRepeatAt(decodeHistory(phrase), phrase.createdAt);
        // Absolute difference between the stored and the recomputed time, so early and late count
        // alike; only the largest one is kept.
        maxDiscrepancy = std::max(maxDiscrepancy, std::abs(expected - phrase.nextRepeatAt));
    }
    // Strictly greater than the tolerance: a difference equal to it is not reported.
    const bool result = maxDiscrepancy > kDiscrepancyToleranceMicros;
    logger.info("detectNextRepeatAtDiscrepancy: deck " + deck + " maxDiscrepancy=" +
                std::to_string(maxDiscrepancy) + "\xC2\xB5s result=" + (result ? "true" : "false"));
    return result;
}

// Recomputes each phrase's next repetition time and rewrites only the rows whose value changed;
// returns how many rows that was.
std::int64_t DeckUseCases::recalculateBatch(const std::vector<db::Phrase>& batch) {
    std::vector<db::Phrase> rewritten;
    for (const db::Phrase& phrase : batch) {
        const core::UtcMicros next =
            core::computeNextRepeatAt(decodeHistory(phrase), phrase.createdAt);
        // Rows already right are neither queued nor rewritten.
        if (next == phrase.nextRepeatAt) {
            continue;
        }
        // The clock is read once per changed row, and the same time goes into the row's updated
        // time and its outbox item.
        const core::UtcMicros now = m_database.clock().now();
        db::Phrase row = phrase;
        row.nextRepeatAt = next;
        row.updatedAt = now;
        // The outbox item is queued before the bulk update; both run in the caller's transaction.
        db::insertOrReplace(m_database, phraseOutboxItem(row, now));
        rewritten.push_back(std::move(row));
    }
    // Every column as read but the two times: no normalisation or
    // validation may change what the queued payload says was written.
    m_database.phraseDao().bulkUpdatePhrases(rewritten);
    return static_cast<std::int64_t>(rewritten.size());
}

asio::awaitable<RecalculateNextRepeatAtOutput> DeckUseCases::recalculateNextRepeatAt(
    RecalculateNextRepeatAtInput input, core::AppLogger& logger) {
    // A copy of the deck UUID, kept for the log lines and the catch block across the coroutine's
    // suspensions.
    const std::string deck = input.deckUuid;
    try {
        logger.info("recalculateNextRepeatAt: starting for deck " + deck);
        const std::map<std::string, std::int64_t> counts =
            m_database.phraseDao().countPhrasesByDeckUuids({deck});
        const auto found = counts.find(deck);
        // The total is only logged; the loop below stops at the first empty batch, not after this
        // many rows.
        const std::int64_t total = found == counts.end() ? 0 : found->second;
        logger.info("recalculateNextRepeatAt: deck " + deck +
                    " totalPhrases=" + std::to_string(total));
        PhraseKeysetReads reads(m_database.connection());
        std::int64_t updated = 0;
        std::optional<CreatedCursor> cursor;
        while (true) {
            struct Batch {
                std::size_t read = 0;
                std::int64_t rewritten = 0;
                std::optional<CreatedCursor> last;
            };
            const auto runBatch = [&] {
                const std::vector<db::Phrase> rows =
                    reads.nonDeletedPhrasesBatch(deck, kRecalculateBatchSize, cursor);
                Batch batch;
                batch.read = rows.size();
                if (!rows.empty()) {
                    batch.rewritten = recalculateBatch(rows);
                    batch.last = CreatedCursor::after(rows.back());
                }
                return batch;
            };
            // Each batch is read and rewritten in its own transaction, so an earlier batch stays
            // committed if a later one throws.
            const Batch batch = m_database.transaction(runBatch);
            if (batch.read == 0) {
                break;
            }
            updated += batch.rewritten;
            // The cursor advances only after its batch returned from the transaction.
            cursor = batch.last;
            // Yields to the loop between batches, so other requests run in between; the keyset
            // cursor keeps the scan from skipping or repeating rows they add or delete.
            co_await core::async::yieldNow();
        }
        logger.info("recalculateNextRepeatAt: deck " + deck +
                    " updated=" + std::to_string(updated));
        co_return RecalculateNextRepeatAtOutput{updated};
    } catch (const std::exception& failure) {
        logger.severe("recalculateNextRepeatAt: failed for deck " + deck + ": " + failure.what());
        throw;
    }
}

}  // namespace mivor::app
