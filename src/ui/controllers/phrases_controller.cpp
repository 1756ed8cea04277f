/*
 * Each operation fills one worker request from its arguments, sends it through client() and
 * unwraps the response. Reads use sendOrThrow and writes use sendWriteOrThrow. Update, delete and
 * bulk delete then fire the phrase-change callback, but only if the send returned rather than
 * threw. The answer operations, unpostpone, create, bulk create and bulk move fire no callback.
 */
#include "ui/controllers/phrases_controller.h"

#include "core/errors.h"

#include <chrono>
#include <utility>

namespace mivor::ui {

// The callback is optional, so it is checked before the call; calling an empty std::function would
// throw std::bad_function_call.
void PhrasesController::phraseChanged(const std::string& phraseUuid) const {
    if (m_onPhraseChanged) {
        m_onPhraseChanged(phraseUuid);
    }
}

QCoro::Task<std::optional<db::Phrase>> PhrasesController::getByUuid(std::string phraseUuid) {
    app::PhraseGetByUuidRequest request;
    request.phraseUuid = std::move(phraseUuid);
    auto response = co_await sendOrThrow(client(), std::move(request));
    // The optional is moved out as is, so a missing phrase reaches the caller as an empty result
    // rather than an error.
    co_return std::move(response.phrase);
}

QCoro::Task<db::Phrase> PhrasesController::create(std::string content, std::string cue, std::string deckUuid) {
    app::PhraseCreateRequest request;
    request.deckUuid = std::move(deckUuid);
    request.content = std::move(content);
    request.cue = std::move(cue);
    // A retry after a shorter wait would add the phrase twice.
    auto response = co_await sendWriteOrThrow(client(), std::move(request));
    // The response can report success and still carry no phrase; throwing here lets the method
    // return a plain Phrase instead of an optional.
    if (!response.phrase) {
        throw core::StateError("create returned success=true with null phrase");
    }
    co_return *std::move(response.phrase);
}

QCoro::Task<void> PhrasesController::bulkCreate(std::string deckUuid, std::vector<app::BulkPhrase> phrases) {
    app::PhraseBulkCreateRequest request;
    request.deckUuid = std::move(deckUuid);
    request.phrases = std::move(phrases);
    // A retry after a shorter wait would store the phrases twice.
    co_await sendWriteOrThrow(client(), std::move(request));
}

QCoro::Task<void> PhrasesController::update(std::string phraseUuid, std::string deckUuid, std::string content,
                                            std::string cue) {
    app::PhraseUpdateRequest request;
    // Copied, not moved, because phraseUuid is still needed for the callback after the send.
    request.phraseUuid = phraseUuid;
    request.deckUuid = std::move(deckUuid);
    request.content = std::move(content);
    request.cue = std::move(cue);
    co_await sendWriteOrThrow(client(), std::move(request));
    // Reached only when the write returned; a thrown send skips the notification.
    phraseChanged(phraseUuid);
}

QCoro::Task<void> PhrasesController::deletePhrase(std::string phraseUuid) {
    app::PhraseDeleteRequest request;
    // Copied rather than moved for the same reason as in update: the callback below still reads
    // phraseUuid.
    request.phraseUuid = phraseUuid;
    co_await sendWriteOrThrow(client(), std::move(request));
    phraseChanged(phraseUuid);
}

QCoro::Task<void> PhrasesController::bulkDelete(std::vector<std::string> phraseUuids) {
    app::PhraseBulkDeleteRequest request;
    // The list is copied because it is walked again after the request has been moved away.
    request.phraseUuids = phraseUuids;
    co_await sendWriteOrThrow(client(), std::move(request));
    // One call per entry in list order; a uuid listed twice is reported twice, and if a callback
    // throws, the entries after it are not reported.
    for (const auto& phraseUuid : phraseUuids) {
        phraseChanged(phraseUuid);
    }
}

QCoro::Task<std::int64_t> PhrasesController::bulkMove(std::vector<std::string> phraseUuids,
                                                      std::string targetDeckUuid) {
    app::PhraseBulkMoveRequest request;
    request.phraseUuids = std::move(phraseUuids);
    request.targetDeckUuid = std::move(targetDeckUuid);
    // A move the screen stopped waiting for may still be carried out; its
    // real end is the worker's answer.
    auto response = co_await sendWriteOrThrow(client(), std::move(request));
    co_return response.movedCount;
}

QCoro::Task<void> PhrasesController::recordAnswer(std::string phraseUuid, core::UtcMicros answeredAt) {
    app::PhraseRecordAnswerRequest request;
    request.phraseUuid = std::move(phraseUuid);
    request.answeredAt = answeredAt;
    // The caller cannot choose correctness here; it is always sent as false.
    request.correct = false;
    co_await sendWriteOrThrow(client(), std::move(request));
}

QCoro::Task<void> PhrasesController::setAnswerCorrectness(std::string phraseUuid, core::Answer answer,
                                                          bool correct) {
    app::PhraseSetAnswerCorrectnessRequest request;
    request.phraseUuid = std::move(phraseUuid);
    request.answer = std::move(answer);
    request.correct = correct;
    co_await sendWriteOrThrow(client(), std::move(request));
}

QCoro::Task<void> PhrasesController::cancelAnswer(std::string phraseUuid, core::Answer answer) {
    app::PhraseCancelAnswerRequest request;
    request.phraseUuid = std::move(phraseUuid);
    request.answer = std::move(answer);
    // The hours value is fixed at zero, so callers cannot ask for any amount here.
    request.hours = 0.0;
    co_await sendWriteOrThrow(client(), std::move(request));
}

QCoro::Task<void> PhrasesController::unpostpone(std::string phraseUuid) {
    app::PhraseUnpostponeRequest request;
    request.phraseUuid = std::move(phraseUuid);
    co_await sendWriteOrThrow(client(), std::move(request));
}

}  // namespace mivor::ui
