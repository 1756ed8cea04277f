// Single-phrase operations and the steps every phrase operation shares. The
// bulk operations, listing and options are in phrase_use_cases_bulk.cpp.

#include "application/usecases/phrase_use_cases.h"

#include "core/errors.h"
#include "core/numeric.h"
#include "core/review_scheduling.h"
#include "core/utf8_code_points.h"
#include "database/deck_dao.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "protocol/outbox_payloads.h"

#include <iterator>
#include <utility>

namespace mivor::app {

namespace {

// Object type written on every queued item that outboxItem builds, for the single-phrase
// operations and the bulk ones alike.
constexpr const char* kPhraseObjectType = "phrase";
// One hour is 3,600 seconds of 1,000,000 microseconds each, so 1.5 hours becomes 5,400,000,000
// microseconds.
constexpr double kMicrosPerHour = 3'600'000'000.0;

// Adds the hours to now as whole microseconds, rounded half away from zero. For example, 0.5 hours
// gives now + 1,800,000,000, and negative hours give a time before now.
core::UtcMicros computePostponeTill(core::UtcMicros now, double hours) {
    // Zero hours returns now itself, with no multiplication or rounding involved.
    if (hours == 0.0) {
        return now;
    }
    return now + core::roundHalfAwayFromZero(hours * kMicrosPerHour);
}

// The history with `answer` after every answer at or before its time. An
// answer older than the newest one thus goes to its place instead of the end,
// where the encoder would clamp the later answers' ages to 0 and silently
// move their stored times back to this answer's time.
std::vector<core::Answer> withAnswerInPlace(std::vector<core::Answer> history,
                                            core::Answer answer) {
    // Starts at the end and steps back over every answer strictly later than the new one, so the
    // new answer lands after any answer with an equal time. With times 10, 20 and 30, a new answer
    // at 20 gives 10, 20, new, 30; one at 40 is simply appended.
    auto position = history.end();
    while (position != history.begin() && std::prev(position)->timestamp > answer.timestamp) {
        --position;
    }
    history.insert(position, std::move(answer));
    return history;
}

}  // namespace

PhraseUseCases::PhraseUseCases(db::MivorDatabase& database, UuidGenerator newUuid,
                               DataChangedCallback onDataChanged, StatsWriter& statsWriter,
                               core::AppLogger& logger)
    : m_database(database),
      m_newUuid(std::move(newUuid)),
      m_onDataChanged(std::move(onDataChanged)),
      m_statsWriter(statsWriter),
      m_logger(logger) {}

// --- Shared steps -------------------------------------------------------------

db::Phrase PhraseUseCases::readPhrase(const std::string& phraseUuid) {
    // The DAO gives none for a missing or deleted row. That case becomes a StateError, which
    // propagates out of the transaction lambdas in rewrite and deletePhrase before anything is
    // written.
    std::optional<db::Phrase> row = m_database.phraseDao().getPhraseByUuid(phraseUuid);
    if (!row) {
        throw core::StateError("Phrase with UUID " + phraseUuid + " does not exist");
    }
    return std::move(*row);
}

std::vector<core::Answer> PhraseUseCases::decodeHistory(const db::Phrase& row) {
    // Decodes the stored answer blob against the row's lastAnsweredAt, with the phrase UUID passed
    // in the decode options.
    core::AnswerDecodeOptions options;
    options.phraseUuid = row.phraseUuid;
    return core::decodeAnswerHistory(row.answers, row.lastAnsweredAt, options);
}

db::Phrase PhraseUseCases::buildUpdatedPhrase(const db::Phrase& old, core::UtcMicros updatedAt,
                                              const Change& change) {
    // Starts from a copy, so createdAt, version, deletedAt and the MIME types carry over
    // untouched. persistAndEnqueue relies on this when it compares the two rows.
    db::Phrase row = old;
    row.answers = core::encodeAnswerHistory(change.history);
    // The last answer's time becomes lastAnsweredAt, which holds because the history is kept in
    // chronological order. An empty history clears the field.
    row.lastAnsweredAt = change.history.empty()
                             ? std::nullopt
                             : std::optional<core::UtcMicros>(change.history.back().timestamp);
    // The next review is recomputed from the whole new history, with the phrase's createdAt as the
    // second argument.
    row.nextRepeatAt = core::computeNextRepeatAt(change.history, old.createdAt);
    // Every rewrite replaces the postponement; the operations that end a postponement pass now.
    row.postponeRepeatTill = change.postponeTill;
    row.updatedAt = updatedAt;
    // The deck changes only when the change names one; update is the only single-phrase operation
    // here that sets it.
    if (change.deckUuid) {
        row.deckUuid = *change.deckUuid;
    }
    // Normalised here as the phrase storage does, so the queued payload is
    // the row exactly as written.
    row.content = db::DeckDao::normalizeText(change.content.value_or(old.content));
    row.cue = db::DeckDao::normalizeText(change.cue.value_or(old.cue));
    return row;
}

db::OutboxItem PhraseUseCases::outboxItem(const db::Phrase& row, std::int64_t baseVersion,
                                          core::UtcMicros now) {
    db::OutboxItem item;
    // Each queued item gets a fresh mutation UUID, even when several items belong to one phrase.
    item.mutationUuid = m_newUuid();
    item.objectUuid = row.phraseUuid;
    item.objectType = kPhraseObjectType;
    // The payload is serialised from the row being written, so it matches what the DAO stores.
    item.objectData = protocol::serializePhraseToProto3Json(row);
    // This is the version read before the change, or 0 for a newly created phrase.
    item.baseVersion = baseVersion;
    item.queuedAt = now;
    return item;
}

void PhraseUseCases::persistAndEnqueue(const db::Phrase& before, const db::Phrase& row,
                                       core::UtcMicros now) {
    // An answer or a postponement leaves the deck and the texts as stored:
    // writing them again would rewrite their indices for nothing.
    const bool placeAndTextsKept =
        row.deckUuid == before.deckUuid && row.content == before.content && row.cue == before.cue &&
        row.contentMimeType == before.contentMimeType && row.cueMimeType == before.cueMimeType &&
        row.deletedAt == before.deletedAt && row.version == before.version;
    // Because buildUpdatedPhrase copies version and deletedAt, this comparison fails only when the
    // deck, content or cue differ. In practice that means only update takes the full updatePhrase
    // path.
    if (placeAndTextsKept) {
        m_database.phraseDao().updateAnswersAndSchedule(row);
    } else {
        m_database.phraseDao().updatePhrase(row);
    }
    // The row write and its queued item are made in the same transaction, on the version read
    // before the write.
    db::insertOrReplace(m_database, outboxItem(row, before.version, now));
}

PhraseUseCases::Rewrite PhraseUseCases::rewrite(const std::string& phraseUuid,
                                                const ChangeMaker& makeChange) {
    // makeChange runs before persistAndEnqueue. An exception it raises, for example from the
    // answer-history helpers, leaves the lambda before any write.
    return m_database.transaction([&] {
        db::Phrase before = readPhrase(phraseUuid);
        std::vector<core::Answer> historyBefore = decodeHistory(before);
        // A single now, read inside the transaction, serves as updatedAt, the postponement base
        // and queuedAt.
        const core::UtcMicros now = m_database.clock().now();
        Change change = makeChange(before, historyBefore, now);
        db::Phrase after = buildUpdatedPhrase(before, now, change);
        persistAndEnqueue(before, after, now);
        // change.history is moved out as historyAfter only after the row has been built from it.
        return Rewrite{std::move(before), std::move(after), std::move(historyBefore),
                       std::move(change.history)};
    });
}

void PhraseUseCases::dataChanged() {
    // The callback is optional; an empty std::function is skipped.
    if (m_onDataChanged) {
        m_onDataChanged();
    }
}

// --- Operations -----------------------------------------------------------------

db::Phrase PhraseUseCases::create(const CreatePhraseInput& input) {
    // Both texts are checked before normalisation and before the transaction, so invalid UTF-8
    // fails with nothing read.
    core::requireValidUtf8(input.content, "content");
    core::requireValidUtf8(input.cue, "cue");
    std::string content = db::DeckDao::normalizeText(input.content);
    std::string cue = db::DeckDao::normalizeText(input.cue);
    // The emptiness check runs on the normalised texts, so texts that are only white space count
    // as empty.
    db::PhraseDao::validateNotBothEmpty(content, cue);
    db::Phrase row = m_database.transaction([&] {
        const core::UtcMicros now = m_database.clock().now();
        db::Phrase created;
        created.phraseUuid = m_newUuid();
        created.deckUuid = input.deckUuid;
        created.content = std::move(content);
        created.cue = std::move(cue);
        // The next review is computed from an empty history, with now as the base.
        created.nextRepeatAt = core::computeNextRepeatAt({}, now);
        // Postponed until now means the phrase is not postponed.
        created.postponeRepeatTill = now;
        created.createdAt = now;
        created.version = 1;
        m_database.phraseDao().createPhrase(created);
        // Base version 0 marks the object as new to the queue.
        db::insertOrReplace(m_database, outboxItem(created, 0, now));
        return created;
    });
    // The statistics hook and the callback run only after the transaction has returned the
    // committed row.
    m_statsWriter.onPhraseCreate(row);
    dataChanged();
    return row;
}

std::optional<db::Phrase> PhraseUseCases::getByUuid(const GetPhraseByUuidInput& input) {
    return m_database.phraseDao().getPhraseByUuid(input.phraseUuid);
}

void PhraseUseCases::update(const UpdatePhraseInput& input) {
    core::requireValidUtf8(input.content, "content");
    core::requireValidUtf8(input.cue, "cue");
    const std::string content = db::DeckDao::normalizeText(input.content);
    const std::string cue = db::DeckDao::normalizeText(input.cue);
    db::PhraseDao::validateNotBothEmpty(content, cue);
    // The lambda captures content, cue and input by reference. This is sound because rewrite runs
    // it synchronously, within this call.
    const auto makeChange = [&](const db::Phrase&, const std::vector<core::Answer>& history,
                                core::UtcMicros now) {
        Change change;
        change.history = history;
        // Setting the postponement to now ends any postponement when the texts are edited.
        change.postponeTill = now;
        change.content = content;
        change.cue = cue;
        change.deckUuid = input.deckUuid;
        return change;
    };
    Rewrite done = rewrite(input.phraseUuid, makeChange);
    // The hook receives the moved-out before and after rows together with the history as it was
    // before the change.
    m_statsWriter.onPhraseUpdate(std::move(done.historyBefore), std::move(done.after),
                                 std::move(done.before));
    dataChanged();
}

void PhraseUseCases::deletePhrase(const DeletePhraseInput& input) {
    struct Deleted {
        db::Phrase before;
        std::vector<core::Answer> history;
    };
    Deleted deleted = m_database.transaction([&] {
        db::PhraseDao& phrases = m_database.phraseDao();
        db::Phrase before = readPhrase(input.phraseUuid);
        std::vector<core::Answer> history = decodeHistory(before);
        phrases.softDeletePhrase(input.phraseUuid);
        const std::optional<db::Phrase> after =
            phrases.getPhraseByUuidIncludingDeleted(input.phraseUuid);
        if (!after) {
            throw core::StateError("Phrase with UUID " + input.phraseUuid +
                                   " not found after soft-delete");
        }
        const core::UtcMicros now = m_database.clock().now();
        db::insertOrReplace(m_database, outboxItem(*after, before.version, now));
        return Deleted{std::move(before), std::move(history)};
    });
    m_statsWriter.onPhraseDelete(std::move(deleted.history), std::move(deleted.before));
    dataChanged();
}

void PhraseUseCases::recordAnswer(const RecordAnswerInput& input) {
    // This value is filled inside makeChange during the transaction and passed to the hook after
    // the commit.
    std::optional<core::UtcMicros> previousDeckLastAnsweredAt;
    const auto makeChange = [&](const db::Phrase& before, const std::vector<core::Answer>& history,
                                core::UtcMicros now) {
        // Read before this phrase's write, so the deck's previous answer time.
        previousDeckLastAnsweredAt =
            m_database.phraseDao().getLatestLastAnsweredAtInDeck(before.deckUuid);
        Change change;
        change.history = withAnswerInPlace(
            history, core::Answer(input.answeredAt, input.correct, before.phraseUuid));
        change.postponeTill = now;
        return change;
    };
    Rewrite done = rewrite(input.phraseUuid, makeChange);
    m_statsWriter.onRecordAnswer(std::move(done.before.deckUuid), std::move(done.historyAfter),
                                 std::move(done.historyBefore), input.answeredAt,
                                 previousDeckLastAnsweredAt);
    dataChanged();
}

void PhraseUseCases::setAnswerCorrectness(const SetAnswerCorrectnessInput& input) {
    const auto makeChange = [&](const db::Phrase&, const std::vector<core::Answer>& history,
                                core::UtcMicros now) {
        Change change;
        // The target answer is identified by its timestamp and old correctness; the helper returns
        // the history with that answer's correctness set to input.correct.
        change.history = core::setAnswerCorrectness(
            history, core::Answer(input.targetTimestamp, input.targetCorrect), input.correct);
        change.postponeTill = now;
        return change;
    };
    Rewrite done = rewrite(input.phraseUuid, makeChange);
    m_statsWriter.onSetAnswerCorrectness(std::move(done.before.deckUuid),
                                         std::move(done.historyAfter),
                                         std::move(done.historyBefore));
    dataChanged();
}

void PhraseUseCases::cancelAnswer(const CancelAnswerInput& input) {
    // With no hours given, cancel sets the postponement to now.
    cancel(input.phraseUuid, input.answer, std::nullopt);
}

void PhraseUseCases::cancelAndPostpone(const CancelAndPostponeInput& input) {
    cancel(input.phraseUuid, input.answer, input.hours);
}

void PhraseUseCases::cancel(const std::string& phraseUuid, const core::Answer& answer,
                            std::optional<double> postponeHours) {
    const auto makeChange = [&](const db::Phrase&, const std::vector<core::Answer>& history,
                                core::UtcMicros now) {
        Change change;
        change.history = core::cancelAnswer(history, answer);
        // With hours given, for example 2, the phrase is postponed until now + 7,200,000,000
        // microseconds.
        change.postponeTill = postponeHours ? computePostponeTill(now, *postponeHours) : now;
        return change;
    };
    Rewrite done = rewrite(phraseUuid, makeChange);
    m_statsWriter.onCancelAnswer(answer, std::move(done.before.deckUuid),
                                 std::move(done.historyAfter), std::move(done.historyBefore));
    dataChanged();
}

void PhraseUseCases::postpone(const PostponeInput& input) {
    reschedule(input.phraseUuid, input.hours);
}

void PhraseUseCases::unpostpone(const UnpostponeInput& input) {
    reschedule(input.phraseUuid, std::nullopt);
}

void PhraseUseCases::reschedule(const std::string& phraseUuid,
                                std::optional<double> postponeHours) {
    const auto makeChange = [&](const db::Phrase&, const std::vector<core::Answer>& history,
                                core::UtcMicros now) {
        Change change;
        change.history = history;
        change.postponeTill = postponeHours ? computePostponeTill(now, *postponeHours) : now;
        return change;
    };
    // The returned Rewrite is discarded, so postpone and unpostpone start no statistics hook; they
    // only write, queue and notify.
    rewrite(phraseUuid, makeChange);
    dataChanged();
}

}  // namespace mivor::app
