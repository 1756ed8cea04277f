#pragma once

// The deck search and the stored search options, as the search screen asks
// the worker for them. Every failed response throws PlainException
// "<method> failed: <error>"; the worker client's own failures pass
// unchanged. Interface thread only.
//
// Stale answers: each page is sent under the current search id, which
// startNewSearch() replaces. A successful page that comes back under another
// id than the one current on its arrival belongs to a superseded search and
// yields nothing; a failed one still throws.

#include "core/clock.h"
#include "database/rows/phrase.h"
#include "database/rows/search_options.h"
#include "ui/common/backend_client_base.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {

// One page of a deck search: at most 50 phrases, and the number of all
// matches when it was asked for.
struct SearchPhrasesOutput {
    std::vector<db::Phrase> phrases;
    std::optional<std::int64_t> totalCount;
};

// What loadOptions gives when nothing is stored: both fields, fuzzy,
// case-insensitive, newest first. (A default-constructed record sorts
// ascending.)
db::SearchOptions defaultSearchOptions();

class SearchController {
public:
    // `client` and `clock` must outlive the controller; the clock stamps the
    // version 7 search ids. Throws what core::uuidV7 throws.
    explicit SearchController(BackendClientBase& client, const core::Clock& clock = core::systemClock());

    SearchController(const SearchController&) = delete;
    SearchController& operator=(const SearchController&) = delete;

    // The id the next page is sent under.
    const std::string& searchId() const noexcept { return m_searchId; }

    // A fresh search id: pages of the search before it are stale from now.
    void startNewSearch();

    // One page (from 0) of the phrases of the deck matching `query` (already
    // normalised). The total is counted only when `includeTotal` is set.
    // Nothing when the answer arrived under a superseded search id.
    QCoro::Task<std::optional<SearchPhrasesOutput>> searchPhrases(bool includeTotal, std::string deckUuid,
                                                                  db::SearchOptions options, std::int64_t page,
                                                                  std::string query);
    // The stored options, or defaultSearchOptions() when none are stored.
    QCoro::Task<db::SearchOptions> loadOptions();
    // Waits for the worker's own answer (workerAnswerLimit).
    QCoro::Task<void> saveOptions(db::SearchOptions options);

private:
    BackendClientBase* m_client;
    const core::Clock* m_clock;
    std::string m_searchId;
};

}  // namespace mivor::ui
