#pragma once

// The application operations on phrases: single-phrase edits and answers,
// the bulk operations, the paged list of a deck and the added-phrases
// options.
//
// Every change follows the outbox pattern in one transaction: read the row,
// build the new one, write it and queue it for synchronisation (object type
// "phrase", the row as written in its proto3 JSON form, base version = the
// version read, 0 for a new phrase, queued at the operation's now taken
// inside the transaction). A local edit never changes a row's version. Only
// after the commit does the operation start its statistics hook (without
// waiting for it) and then call the data-changed callback; when anything
// fails, neither runs and the failure propagates unchanged.
//
// The methods are synchronous: the statements run on the caller's thread,
// which must own the database (the worker thread), and nothing suspends.

#include "application/stats/stats_writer.h"
#include "application/usecases/phrase_inputs.h"
#include "core/answer_history.h"
#include "core/app_logger.h"
#include "core/utc_time.h"
#include "database/mivor_database.h"
#include "database/rows/outbox_item.h"
#include "database/rows/phrase.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

class PhraseUseCases {
public:
    // Gives a new version 7 UUID text (new phrases, outbox mutation ids).
    using UuidGenerator = std::function<std::string()>;
    // Wakes the synchronisation; returns at once and never fails.
    using DataChangedCallback = std::function<void()>;

    // The most phrases one bulk creation accepts (after dropping empty ones).
    static constexpr std::size_t kMaxBulkCreate = 1000;

    // All collaborators must outlive the object. The current time comes from
    // the database's clock; `logger` is the worker's "backend" logger.
    PhraseUseCases(db::MivorDatabase& database, UuidGenerator newUuid,
                   DataChangedCallback onDataChanged, StatsWriter& statsWriter,
                   core::AppLogger& logger);

    // --- Single phrases -----------------------------------------------------
    // Content and cue are normalised (trimmed, white-space runs collapsed)
    // before the transaction. Failures: FormatException "content is not valid
    // UTF-8" (or "cue ...") before anything is read or written (create,
    // update, bulkCreate); ArgumentError "Both cue and content
    // cannot be empty" (create, update); StateError "Phrase with UUID <id>
    // does not exist" for a missing or deleted phrase; the answer history's
    // own ArgumentErrors and the database's failures, unchanged.

    // Stores a new phrase: empty history, due, not postponed, created now,
    // version 1. Returns the row as stored.
    db::Phrase create(const CreatePhraseInput& input);

    // The phrase, or none when it is missing or deleted. No transaction.
    std::optional<db::Phrase> getByUuid(const GetPhraseByUuidInput& input);

    // New texts and deck (a different deck moves the phrase); ends any
    // postponement and recomputes the next review.
    void update(const UpdatePhraseInput& input);

    // Soft-deletes the phrase; its queued payload carries the deletion time
    // and the unchanged update time. Also StateError "Phrase with UUID <id>
    // not found after soft-delete" when the row cannot be read back.
    void deletePhrase(const DeletePhraseInput& input);

    // Adds the answer at its chronological place in the history: after every
    // stored answer at or before its time. A late answer (earlier than the
    // newest stored one) therefore leaves the newest answer, lastAnsweredAt
    // and every stored answer's time as they were. Ends any postponement.
    void recordAnswer(const RecordAnswerInput& input);

    // Sets the correctness of the newest answer matching the target.
    void setAnswerCorrectness(const SetAnswerCorrectnessInput& input);

    // Removes the newest answer matching the given one; ends any postponement.
    void cancelAnswer(const CancelAnswerInput& input);

    // As cancelAnswer, postponing the next review by `hours` from now.
    void cancelAndPostpone(const CancelAndPostponeInput& input);

    // Hides the phrase from review until now + hours (rounded half away from
    // zero to microseconds; exactly now for 0, the past for negative hours).
    // No statistics hook.
    void postpone(const PostponeInput& input);

    // Ends the postponement (postponed until now). No statistics hook.
    void unpostpone(const UnpostponeInput& input);

    // --- Bulk operations --------------------------------------------------------
    // An empty list does nothing at all: no transaction, hook or callback.

    // Creates the non-empty entries in one transaction; entry i is created,
    // due and postponed at now − i ms and its UUID carries that millisecond,
    // so a list sorted newest first shows input order. Then one hook per
    // phrase in order and one callback. Throws ArgumentError "Cannot bulk
    // create more than 1000 phrases at once", writing nothing, when more than
    // kMaxBulkCreate entries remain.
    void bulkCreate(const BulkCreatePhrasesInput& input);

    // Soft-deletes the listed phrases; missing, already deleted and repeated
    // UUIDs are skipped without a failure. One hook per deleted phrase.
    void bulkDeletePhrases(const BulkDeletePhrasesInput& input);

    // Cancels each item's answer in turn, several items of one phrase
    // applying one after another; one row update and one queued change per
    // touched phrase, one hook per item. An item whose phrase is missing is
    // skipped with the warning "bulkCancelAnswers: phrase <id> not found,
    // skipping"; an answer that is not found fails the whole operation.
    void bulkCancelAnswers(const BulkCancelAnswersInput& input);

    // Moves the listed live phrases to the target deck; each phrase's queued
    // change is replaced by one queued now. No statistics hook. Logs
    // "bulkMovePhrasesDeck: moved <n> phrases from decks {<a>, <b>} to <target>".
    BulkMovePhrasesDeckOutput bulkMovePhrasesDeck(const BulkMovePhrasesDeckInput& input);

    // --- Listing and options ----------------------------------------------------

    // One page of 50 of the deck's live phrases, newest created first.
    ListByDeckOutput listByDeck(const ListByDeckInput& input);

    // The stored options; none when nothing is stored or the text is unusable.
    AddedPhrasesOptionsLoadOutput loadOptions();

    // Stores the options as their JSON text.
    void saveOptions(const AddedPhrasesOptionsSaveInput& input);

private:
    // What a rewrite makes of the phrase: the new history and postponement,
    // and optionally new texts and deck.
    struct Change {
        std::vector<core::Answer> history;
        core::UtcMicros postponeTill = 0;
        std::optional<std::string> content;
        std::optional<std::string> cue;
        std::optional<std::string> deckUuid;
    };
    // A committed rewrite, for the hook.
    struct Rewrite {
        db::Phrase before;
        db::Phrase after;
        std::vector<core::Answer> historyBefore;
        std::vector<core::Answer> historyAfter;
    };
    using ChangeMaker =
        std::function<Change(const db::Phrase& before,
                             const std::vector<core::Answer>& historyBefore, core::UtcMicros now)>;

    // In one transaction: reads the live phrase (StateError when missing),
    // decodes its history, lets `makeChange` decide, writes and queues the
    // new row.
    Rewrite rewrite(const std::string& phraseUuid, const ChangeMaker& makeChange);

    // cancelAnswer and cancelAndPostpone (postponed by `postponeHours` when given).
    void cancel(const std::string& phraseUuid, const core::Answer& answer,
                std::optional<double> postponeHours);
    // postpone and unpostpone (until now when no hours are given).
    void reschedule(const std::string& phraseUuid, std::optional<double> postponeHours);

    db::Phrase readPhrase(const std::string& phraseUuid);
    // The row rewritten for a new history: answers, last answer and next
    // review derived from it, the given times, texts normalised.
    static db::Phrase buildUpdatedPhrase(const db::Phrase& old, core::UtcMicros updatedAt,
                                         const Change& change);
    static std::vector<core::Answer> decodeHistory(const db::Phrase& row);
    // Writes `row` over `before` (as read in this transaction) and queues it
    // on the base version `before` had.
    void persistAndEnqueue(const db::Phrase& before, const db::Phrase& row, core::UtcMicros now);
    db::OutboxItem outboxItem(const db::Phrase& row, std::int64_t baseVersion, core::UtcMicros now);
    void dataChanged();

    db::MivorDatabase& m_database;
    UuidGenerator m_newUuid;
    DataChangedCallback m_onDataChanged;
    StatsWriter& m_statsWriter;
    core::AppLogger& m_logger;
};

}  // namespace mivor::app
