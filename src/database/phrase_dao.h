#pragma once

// Access to the phrases table: reads by identity, every write, the paged list
// of a deck, per-deck counts, and the read-only selections for review,
// practice, scheduling checks and statistics. Runs on the worker thread, on
// the caller's transaction when there is one.
//
// UUIDs are texts in any case, with or without hyphens; rows and map keys
// carry the lower-case hyphenated form. Times are UTC microseconds. Reads
// leave out deleted phrases unless their name says "IncludingDeleted".
//
// Ordering: every paged read ends its ORDER BY with phrase_uuid in the same
// direction, so equal creation or answer times cannot make a row move between
// two page statements. Lists of UUIDs are split into statements of at most
// SQLite's bound-parameter limit, all in one transaction (a savepoint inside
// the caller's) when more than one statement is needed.

#include "core/clock.h"
#include "core/randomness.h"
#include "core/utc_time.h"
#include "database/rows/created_at_bounds.h"
#include "database/rows/phrase.h"
#include "database/rows/search_result_page.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::db {

class DatabaseConnection;

// A phrase's answer history as stored, with the time it is encoded against.
struct AnswerHistoryOfPhrase {
    Bytes answers;
    core::UtcMicros lastAnsweredAt = 0;

    friend bool operator==(const AnswerHistoryOfPhrase&, const AnswerHistoryOfPhrase&) = default;
};

class PhraseDao {
public:
    // Rows of one page of getPhrasesByDeckPaged.
    static constexpr std::int64_t kPageSize = 50;
    // Rows of one page of the scans, ranges and horizon query.
    static constexpr std::int64_t kScanPageSize = 100;
    // Most phrases the review list offers.
    static constexpr std::int64_t kReviewListSize = 5;
    // Most phrases of one scheduling-check sample.
    static constexpr std::int64_t kSampleSize = 33;
    // Most phrases of getPhrasesWithAnswersByDeck.
    static constexpr std::int64_t kLatestAnsweredSize = 100;

    // `clock` gives "now" (deletion times, due times); it must outlive the object.
    PhraseDao(DatabaseConnection& connection, const core::Clock& clock);

    // --- Reads by identity -------------------------------------------------

    std::optional<Phrase> getPhraseByUuid(std::string_view phraseUuid);
    std::optional<Phrase> getPhraseByUuidIncludingDeleted(std::string_view phraseUuid);

    // The listed phrases that exist, keyed by their own lower-case UUID text;
    // an empty list runs no statement.
    std::map<std::string, Phrase> getPhrasesByUuids(const std::vector<std::string>& phraseUuids);
    std::map<std::string, Phrase> getPhrasesByUuidsIncludingDeleted(
        const std::vector<std::string>& phraseUuids);

    // --- Writes ------------------------------------------------------------
    // Validation runs before any statement, so a refused call writes nothing.
    // SQLite's failures (taken UUID, missing deck, odd answers length) and
    // malformed UUID texts propagate unchanged.

    // Normalises content and cue (DeckDao::normalizeText), checks them with
    // validateNotBothEmpty and the row with validateAnswerConsistency, then
    // inserts all fourteen columns.
    void createPhrase(const Phrase& phrase);

    // Normalises and validates like createPhrase, then rewrites every column
    // but the UUID and the creation time of that phrase, deleted or not: a row
    // without deletedAt restores a deleted phrase. Throws StateError
    // "Phrase with UUID <uuid> does not exist" when no row has that UUID.
    void updatePhrase(const Phrase& phrase);

    // For a row whose deck, texts, MIME types, deletion time and version are
    // those stored (the caller read them in its transaction): checks it as
    // updatePhrase does, then writes only the answers, the last answer, next
    // review, postpone and update times. The indices on the deck and the
    // texts are thus not rewritten; the stored row ends as updatePhrase would
    // leave it. Throws StateError as updatePhrase does for an unknown UUID.
    void updateAnswersAndSchedule(const Phrase& phrase);

    // Checks validateAnswerConsistency, then inserts the phrase or overwrites
    // every column of the stored one but the UUID, texts exactly as received.
    void upsertFromServer(const Phrase& phrase);

    // Sets the version and the update time of that phrase, deleted or not,
    // and nothing else (no index holds either column, so none is rewritten);
    // an unknown phrase changes nothing.
    void setServerVersion(std::string_view phraseUuid, std::int64_t version,
                          std::optional<core::UtcMicros> updatedAt);

    // Sets the deletion time to now, also on a phrase already deleted; an
    // unknown phrase changes nothing.
    void softDeletePhrase(std::string_view phraseUuid);

    // Sets the deletion time, read once, on the listed phrases not yet
    // deleted; deleted ones keep their time. Atomic as a whole.
    void bulkSoftDeletePhrases(const std::vector<std::string>& phraseUuids);

    // Moves the listed phrases, deleted ones too, to `targetDeckUuid` and sets
    // their update time; the version stays. Atomic as a whole.
    void bulkMovePhrasesDeck(std::string_view targetDeckUuid,
                             const std::vector<std::string>& phraseUuids,
                             core::UtcMicros updatedAt);

    // In one transaction, for each row in order: rewrites content, cue,
    // answers, the four scheduling and deletion times and the version, as
    // given (no normalisation, no validation). Unknown UUIDs are skipped.
    void bulkUpdatePhrases(const std::vector<Phrase>& phrases);

    // Normalises and checks every row (validateNotBothEmpty), then inserts
    // them all in one transaction: any failure stores none of them.
    void bulkCreatePhrases(const std::vector<Phrase>& phrases);

    // --- Lists and counts --------------------------------------------------

    // Page `page` (from 0) of the deck's phrases, newest first, kPageSize
    // rows; only never-answered ones when `unansweredOnly`. The total over
    // the same filter only when `includeTotalCount` (a second statement, atomic
    // with the page only inside the caller's transaction).
    SearchResultPage getPhrasesByDeckPaged(std::string_view deckUuid, bool unansweredOnly,
                                           std::int64_t page, bool includeTotalCount);

    // Live phrases per listed deck: every listed text maps to 0 unless it is
    // the lower-case form of a deck with phrases (an upper-case text stays
    // 0). One grouped statement over the whole table; none for an empty list.
    std::map<std::string, std::int64_t> countPhrasesByDeckUuids(
        const std::vector<std::string>& deckUuids);

    // --- Review, practice and statistics selections ------------------------
    // Each is one read-only statement over the deck's live phrases. A phrase
    // is due when its next review time and its postpone time are at or before
    // now and neither cue nor content is empty.

    // Up to kReviewListSize due phrases, newest first, leaving out the deck's
    // last answered phrase (deleted ones included in finding it) unless it is
    // the only due one.
    std::vector<Phrase> getPhrasesDueForReview(std::string_view deckUuid);

    // The number of due phrases, the last answered one included.
    std::int64_t getNumberOfPhrasesDueForReview(std::string_view deckUuid);

    // A random phrase with content and cue, other than `excludePhraseUuid`.
    std::optional<Phrase> drawRandomPhrase(
        std::string_view deckUuid, const std::optional<std::string>& excludePhraseUuid = {});

    // Likewise among phrases whose next review lies at least
    // `minIntervalMicros` after their last answer (never-answered ones never
    // qualify), each equally likely: one draw from `chance` picks a position
    // among them (two statements, no sort of the deck).
    std::optional<Phrase> drawRandomLearntPhrase(
        std::string_view deckUuid, std::int64_t minIntervalMicros,
        const std::optional<std::string>& excludePhraseUuid, core::Randomness& chance);

    // Up to kSampleSize random phrases created in [from, to], or [from, to)
    // when `endInclusive` is false.
    std::vector<Phrase> samplePhrasesInCreatedAtRange(std::string_view deckUuid,
                                                      core::UtcMicros from, core::UtcMicros to,
                                                      bool endInclusive);

    // Oldest and newest creation time, or none for a deck without live phrases.
    std::optional<CreatedAtBounds> getCreatedAtBounds(std::string_view deckUuid);

    // Page of kScanPageSize phrases postponed until `horizon` at most, oldest
    // created first, from `offset`.
    std::vector<Phrase> getPhrasesToShowWithinHorizon(std::string_view deckUuid,
                                                      core::UtcMicros horizon, std::int64_t offset);

    // The kLatestAnsweredSize most recently answered phrases, newest answer first.
    std::vector<Phrase> getPhrasesWithAnswersByDeck(std::string_view deckUuid);

    // Phrases last answered at or after `since`, in no defined order.
    std::vector<Phrase> getPhrasesAnsweredSince(std::string_view deckUuid, core::UtcMicros since);

    // The answer histories of the same phrases as getPhrasesAnsweredSince, in
    // no defined order: only the two columns a count of recent answers reads,
    // so a day of many answers does not copy whole rows.
    std::vector<AnswerHistoryOfPhrase> getAnswerHistoriesSince(std::string_view deckUuid,
                                                               core::UtcMicros since);

    // The newest last-answer time, or none.
    std::optional<core::UtcMicros> getLatestLastAnsweredAtInDeck(std::string_view deckUuid);

    // `limit` phrases from `offset`, oldest created first (a negative limit
    // means no limit, as in SQLite).
    std::vector<Phrase> getNonDeletedPhrasesBatch(std::string_view deckUuid, std::int64_t limit,
                                                  std::int64_t offset);

    // Page of kScanPageSize phrases created in [from, to], oldest first.
    std::vector<Phrase> getNonDeletedPhrasesCreatedInRange(std::string_view deckUuid,
                                                           core::UtcMicros from, core::UtcMicros to,
                                                           std::int64_t offset);

    // Page of kScanPageSize phrases last answered in [from, to], oldest answer first.
    std::vector<Phrase> getNonDeletedPhrasesWithLastAnsweredAtInRange(std::string_view deckUuid,
                                                                      core::UtcMicros from,
                                                                      core::UtcMicros to,
                                                                      std::int64_t offset);

    // Phrases created in [from, to): the end is exclusive, unlike the range list.
    std::int64_t countNonDeletedPhrasesCreatedInUtcRange(std::string_view deckUuid,
                                                         core::UtcMicros from, core::UtcMicros to);

    // --- Validation shared with the phrase use cases -----------------------

    // Throws ArgumentError "Both cue and content cannot be empty" when both
    // texts are empty (callers pass normalised texts).
    static void validateNotBothEmpty(std::string_view content, std::string_view cue);

    // Throws ArgumentError naming "phrase": "Phrase has empty answers but
    // non-null lastAnsweredAt" or "Phrase has non-empty answers but null
    // lastAnsweredAt" when the history's emptiness and lastAnsweredAt disagree.
    static void validateAnswerConsistency(const Phrase& phrase);

private:
    std::map<std::string, Phrase> selectByUuids(const std::vector<std::string>& phraseUuids,
                                                bool includingDeleted);

    DatabaseConnection& m_connection;
    const core::Clock& m_clock;
};

}  // namespace mivor::db
