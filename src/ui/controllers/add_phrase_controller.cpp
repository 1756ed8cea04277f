/*
 * Builds one worker request per screen call and unwraps its payload; a failed response becomes an
 * exception whose text starts with the method's name.
 */
#include "ui/controllers/add_phrase_controller.h"

#include <utility>

namespace mivor::ui {

QCoro::Task<ListByDeckOutput> AddPhraseController::listPhrases(std::string deckUuid, std::int64_t page,
                                                               bool unansweredOnly, bool includeTotal) {
    app::PhraseListByDeckRequest request;
    request.deckUuid = std::move(deckUuid);
    request.unansweredOnly = unansweredOnly;
    request.page = page;
    request.includeTotalCount = includeTotal;
    auto response = co_await sendOrThrow(client(), std::move(request), "listPhrases");
    // An absent phrase list becomes an empty page, while totalCount passes through as the response
    // gives it, so it may be absent.
    co_return ListByDeckOutput{response.phrases.value_or(std::vector<db::Phrase>{}), response.totalCount};
}

QCoro::Task<db::AddedPhrasesOptions> AddPhraseController::loadOptions() {
    app::AddedPhrasesOptionsLoadRequest request;
    auto response = co_await sendOrThrow(client(), std::move(request), "loadOptions");
    // When the response carries no options, the fallback filter is built from true, the
    // unansweredOnly default.
    co_return response.options.value_or(db::AddedPhrasesOptions{true});
}

QCoro::Task<void> AddPhraseController::saveOptions(db::AddedPhrasesOptions options) {
    app::AddedPhrasesOptionsSaveRequest request;
    request.options = options;
    // The write waits request.timeoutMs plus 2 s, so the screen gets a slow worker's answer
    // instead of a client time-out.
    co_await sendWriteOrThrow(client(), std::move(request), "saveOptions");
}

}  // namespace mivor::ui
