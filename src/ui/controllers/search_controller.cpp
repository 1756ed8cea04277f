/*
 * Sends deck searches and option reads and writes to the worker for the search screen. Each search
 * page is tagged with the current search id, and an answer whose tag no longer matches is dropped.
 * A fresh id is minted from the clock at construction and on each startNewSearch, so a page sent
 * before a new search began yields nothing. Options fall back to defaultSearchOptions when none
 * are stored.
 */
#include "ui/controllers/search_controller.h"

#include "core/uuid.h"
#include "ui/controllers/controller.h"

#include <utility>

namespace mivor::ui {

// The sort direction is set to descending here, because a default-constructed record would sort
// ascending.
db::SearchOptions defaultSearchOptions() {
    db::SearchOptions options;
    options.field = db::SearchField::both;
    options.mode = db::SearchMode::fuzzy;
    options.caseSensitive = false;
    options.sortField = db::SearchSortField::created;
    options.sortDirection = db::SearchSortDirection::desc;
    return options;
}

// An id exists from construction, so a first page may be sent without calling startNewSearch.
SearchController::SearchController(BackendClientBase& client, const core::Clock& clock)
    : m_client(&client), m_clock(&clock), m_searchId(core::uuidV7(clock)) {}

void SearchController::startNewSearch() {
    m_searchId = core::uuidV7(*m_clock);
}

QCoro::Task<std::optional<SearchPhrasesOutput>> SearchController::searchPhrases(bool includeTotal,
                                                                                std::string deckUuid,
                                                                                db::SearchOptions options,
                                                                                std::int64_t page,
                                                                                std::string query) {
    app::SearchPhrasesRequest request;
    request.deckUuid = std::move(deckUuid);
    request.query = std::move(query);
    request.options = options;
    request.page = page;
    request.includeTotalCount = includeTotal;
    request.queryTag = m_searchId;
    // A failure throws before the tag is looked at: a failed earlier search
    // still reports its failure.
    auto response = co_await sendOrThrow(m_client, std::move(request), "searchPhrases");
    // The tag is compared with the id current when the answer arrives, not when it was sent. For
    // example, a page sent under id A and followed by startNewSearch (now B) comes back tagged A
    // and yields none.
    if (response.queryTag != m_searchId) {
        co_return std::nullopt;
    }
    SearchPhrasesOutput output;
    // A response without a phrase list is read as zero matches, so callers always get a vector.
    output.phrases = std::move(response.phrases).value_or(std::vector<db::Phrase>{});
    output.totalCount = response.totalCount;
    co_return output;
}

QCoro::Task<db::SearchOptions> SearchController::loadOptions() {
    app::SearchOptionsLoadRequest request;
    auto response = co_await sendOrThrow(m_client, std::move(request), "loadOptions");
    // Only a missing record falls back to the defaults; a stored record is used as it stands.
    co_return response.options.value_or(defaultSearchOptions());
}

QCoro::Task<void> SearchController::saveOptions(db::SearchOptions options) {
    app::SearchOptionsSaveRequest request;
    request.options = options;
    co_await sendWriteOrThrow(m_client, std::move(request), "saveOptions");
}

}  // namespace mivor::ui
