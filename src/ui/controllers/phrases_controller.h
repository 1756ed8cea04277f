#pragma once

// Single phrases, bulk phrase operations and answer corrections. A failed
// response throws PlainException with the worker's error text alone; the
// worker client's own failures pass unchanged. The phrase-change callback
// runs only after a successful response. Every write (create, update,
// deletePhrase, recordAnswer, setAnswerCorrectness, cancelAnswer,
// unpostpone and the bulk creation, deletion and move) waits for the
// worker's own answer (workerAnswerLimit: 62 s with the default budget), so
// a busy worker's late success is never reported as a failure; getByUuid
// waits the client's 10 s. Interface thread only.

#include "application/workers/dto/deck_phrase_dto.h"
#include "core/answer_history.h"
#include "core/utc_time.h"
#include "database/rows/phrase.h"
#include "ui/controllers/controller.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {

class PhrasesController final : public Controller {
public:
    using PhraseChangedCallback = std::function<void(const std::string& phraseUuid)>;

    using Controller::Controller;

    // Called with the phrase after each successful update, delete and (per
    // phrase, in list order) bulk delete; may be empty. What it throws
    // reaches the caller of the operation.
    void setOnPhraseChanged(PhraseChangedCallback callback) { m_onPhraseChanged = std::move(callback); }

    // Absent when no such phrase lives.
    QCoro::Task<std::optional<db::Phrase>> getByUuid(std::string phraseUuid);
    // The new phrase. Throws StateError "create returned success=true with
    // null phrase" when a successful response carries none.
    QCoro::Task<db::Phrase> create(std::string content, std::string cue, std::string deckUuid);
    // Waits the request's budget plus 2 s (62 s), so a slow creation is not
    // taken for a failed one.
    QCoro::Task<void> bulkCreate(std::string deckUuid, std::vector<app::BulkPhrase> phrases);
    QCoro::Task<void> update(std::string phraseUuid, std::string deckUuid, std::string content, std::string cue);
    // Named for the worker's "delete" operation (a keyword in C++).
    QCoro::Task<void> deletePhrase(std::string phraseUuid);
    QCoro::Task<void> bulkDelete(std::vector<std::string> phraseUuids);
    // Waits the request's budget plus 2 s (62 s), so a slow move is not
    // taken for a failed one; a caller that must answer the user sooner
    // stops waiting itself (the move dialog). Returns how many phrases moved.
    QCoro::Task<std::int64_t> bulkMove(std::vector<std::string> phraseUuids, std::string targetDeckUuid);
    // Records a wrong answer: the user declares the phrase forgotten.
    QCoro::Task<void> recordAnswer(std::string phraseUuid, core::UtcMicros answeredAt);
    QCoro::Task<void> setAnswerCorrectness(std::string phraseUuid, core::Answer answer, bool correct);
    // Removes the answer without postponing the phrase.
    QCoro::Task<void> cancelAnswer(std::string phraseUuid, core::Answer answer);
    QCoro::Task<void> unpostpone(std::string phraseUuid);

private:
    void phraseChanged(const std::string& phraseUuid) const;

    PhraseChangedCallback m_onPhraseChanged;
};

}  // namespace mivor::ui
