/*
 * Runs phrase searches through the DAO chosen by the search mode, and stores the search options as
 * a settings row. A search starts a scan and processes it chunk by chunk. Between chunks it yields
 * the coroutine so other work on the loop can run, then returns one result page.
 */
#include "application/usecases/search_use_cases.h"

#include "core/async/sleep.h"
#include "database/deck_dao.h"
#include "database/phrase_search_dao.h"
#include "database/settings_dao.h"

#include <string>

namespace mivor::app {

namespace {

// Substr is also the fallback for any mode value outside the four cases, because the switch breaks
// to the final return.
db::PhraseSearchDao& searchDaoFor(db::MivorDatabase& database, db::SearchMode mode) {
    switch (mode) {
        case db::SearchMode::fuzzy:
            return database.fuzzySearchDao();
        case db::SearchMode::regex:
            return database.regexSearchDao();
        case db::SearchMode::exact:
            return database.exactSearchDao();
        case db::SearchMode::substr:
            break;
    }
    return database.substrSearchDao();
}

}  // namespace

asio::awaitable<SearchPhrasesOutput> SearchUseCases::search(
    SearchPhrasesInput input, std::optional<db::SearchDeadline> deadline) {
    // The query is normalised with the deck DAO's function before it reaches the search.
    const std::string query = db::DeckDao::normalizeText(input.query);
    const db::SearchOptions& options = input.options;
    db::PhraseSearchScan scan =
        searchDaoFor(m_database, options.mode)
            .start(input.deckUuid, query, options.field, options.caseSensitive, options.sortField,
                   options.sortDirection, input.page, input.includeTotalCount, std::move(deadline));
    // One chunk runs before the first check, so a scan that finishes in one chunk never yields.
    scan.scanChunk();
    while (!scan.done()) {
        co_await core::async::yieldNow();
        scan.scanChunk();
    }
    // finish is called only once done() holds, and its items and optional total count are moved
    // straight into the output.
    db::SearchResultPage page = scan.finish();
    co_return SearchPhrasesOutput{std::move(page.items), page.totalCount};
}

SearchOptionsLoadOutput SearchUseCases::loadOptions() {
    const std::optional<std::string> text =
        m_database.settingsDao().getSetting(db::SettingKey::searchOptions);
    if (!text) {
        return {};
    }
    return SearchOptionsLoadOutput{db::SearchOptions::fromJson(*text)};
}

void SearchUseCases::saveOptions(const SearchOptionsSaveInput& input) {
    m_database.settingsDao().upsertSetting(db::SettingKey::searchOptions, input.options.toJson());
}

}  // namespace mivor::app
