/*
 * Turns each call from the review screen into one worker request and returns the response's
 * fields, or nothing for writes. Reads go through sendOrThrow and writes through sendWriteOrThrow,
 * so a failure reaches the caller as an exception instead of an empty value. Only the two option
 * methods pass a method name, which prefixes their error text. The class keeps no state of its own
 * beyond the client it inherits from Controller, so the calls may run in any order and may
 * overlap.
 */
#include "ui/controllers/repeat_controller.h"

#include <utility>

namespace mivor::ui {
namespace {

// Every sender asks for the same number of answers.
constexpr std::int64_t kLatestAnswersLimit = 100;

}  // namespace

// The worker's list is passed through as it comes, in the worker's order.
QCoro::Task<std::vector<db::Phrase>> RepeatController::getPhrasesForReview(std::string deckUuid) {
    app::DeckGetPhrasesForReviewRequest request;
    request.deckUuid = std::move(deckUuid);
    auto response = co_await sendOrThrow(client(), std::move(request));
    co_return std::move(response.phrases);
}

QCoro::Task<void> RepeatController::recordAnswer(std::string phraseUuid, core::UtcMicros answeredAt,
                                                 bool correct) {
    app::PhraseRecordAnswerRequest request;
    request.phraseUuid = std::move(phraseUuid);
    request.answeredAt = answeredAt;
    request.correct = correct;
    // Sent as a write, so this waits for the worker's own answer rather than the shorter read
    // limit. The same goes for the three writes below.
    co_await sendWriteOrThrow(client(), std::move(request));
}

QCoro::Task<void> RepeatController::postpone(std::string phraseUuid, double hours) {
    app::PhrasePostponeRequest request;
    request.phraseUuid = std::move(phraseUuid);
    request.hours = hours;
    co_await sendWriteOrThrow(client(), std::move(request));
}

QCoro::Task<void> RepeatController::cancelAndPostpone(std::string phraseUuid, core::Answer answer, double hours) {
    app::PhraseCancelAndPostponeRequest request;
    request.phraseUuid = std::move(phraseUuid);
    request.answer = std::move(answer);
    request.hours = hours;
    co_await sendWriteOrThrow(client(), std::move(request));
}

QCoro::Task<void> RepeatController::bulkCancelAnswers(std::vector<app::BulkCancelAnswerItem> items) {
    app::PhraseBulkCancelAnswersRequest request;
    request.items = std::move(items);
    co_await sendWriteOrThrow(client(), std::move(request));
}

QCoro::Task<GetLatestAnswersOutput> RepeatController::getLatestAnswers(std::string deckUuid) {
    app::DeckGetLatestAnswersRequest request;
    request.deckUuid = std::move(deckUuid);
    // Every call asks for the same fixed number, so the screen cannot ask for more or fewer
    // answers.
    request.limit = kLatestAnswersLimit;
    auto response = co_await sendOrThrow(client(), std::move(request));
    GetLatestAnswersOutput output;
    output.answers = std::move(response.answers);
    output.phrasesByUuid = std::move(response.phrasesByUuid);
    co_return output;
}

QCoro::Task<QuickStatsOutput> RepeatController::getQuickStats(std::string deckUuid) {
    app::DeckGetQuickStatsRequest request;
    request.deckUuid = std::move(deckUuid);
    auto response = co_await sendOrThrow(client(), std::move(request));
    QuickStatsOutput output;
    output.dueCount = response.dueCount;
    output.answeredToday = response.answeredToday;
    co_return output;
}

QCoro::Task<db::RepeatOptions> RepeatController::loadOptions() {
    app::RepeatOptionsLoadRequest request;
    // The "loadOptions" tag makes a failed response throw "loadOptions failed: <error>" instead of
    // the bare error text.
    auto response = co_await sendOrThrow(client(), std::move(request), "loadOptions");
    // When nothing is stored, the options come back value-initialized instead of empty, so the
    // screen always gets a record.
    co_return response.options.value_or(db::RepeatOptions{});
}

QCoro::Task<void> RepeatController::saveOptions(db::RepeatOptions options) {
    app::RepeatOptionsSaveRequest request;
    request.options = options;
    co_await sendWriteOrThrow(client(), std::move(request), "saveOptions");
}

}  // namespace mivor::ui
