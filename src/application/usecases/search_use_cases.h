#pragma once

// The phrase search of the search screen in its four modes, and the stored
// search options. Runs on the worker thread that owns the database.

#include "application/usecases/search_inputs.h"
#include "database/mivor_database.h"
#include "database/search_deadline.h"

#include <asio/awaitable.hpp>

#include <optional>

namespace mivor::app {

class SearchUseCases {
public:
    // `database` must outlive the object.
    explicit SearchUseCases(db::MivorDatabase& database) : m_database(database) {}

    // One page of the deck's phrases matching the query, which is first
    // trimmed with every white-space run made one blank (regular expressions
    // too), through the search of the options' mode. The search statements
    // stop at `deadline` when given (the request's budget end) and fail with
    // its failure. The deck is read in chunks with a yield to the loop
    // between them, so other requests are answered while a long search runs.
    // Throws the search's failures unchanged.
    asio::awaitable<SearchPhrasesOutput> search(
        SearchPhrasesInput input, std::optional<db::SearchDeadline> deadline = std::nullopt);

    // The stored options; none without a row or for a text the record's
    // reader refuses.
    SearchOptionsLoadOutput loadOptions();
    void saveOptions(const SearchOptionsSaveInput& input);

private:
    db::MivorDatabase& m_database;
};

}  // namespace mivor::app
