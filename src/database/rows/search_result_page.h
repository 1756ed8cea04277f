#pragma once

// One page of a deck's phrases, as the paged list and the phrase search
// return it.

#include "database/rows/phrase.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace mivor::db {

struct SearchResultPage {
    // The page's phrases, in the query's order.
    std::vector<Phrase> items;
    // How many phrases match the same filter over all pages; present only when
    // the caller asked for it.
    std::optional<std::int64_t> totalCount;

    friend bool operator==(const SearchResultPage&, const SearchResultPage&) = default;
};

}  // namespace mivor::db
