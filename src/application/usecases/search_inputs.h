#pragma once

// The input and output records of the search and repeat use cases.

#include "database/rows/phrase.h"
#include "database/rows/repeat_options.h"
#include "database/rows/search_options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

struct SearchPhrasesInput {
    std::string deckUuid;
    std::string query;
    db::SearchOptions options;
    // From 0; 50 phrases a page.
    std::int64_t page = 0;
    bool includeTotalCount = false;
};

struct SearchPhrasesOutput {
    std::vector<db::Phrase> phrases;
    // Present only when asked for.
    std::optional<std::int64_t> totalCount;
};

struct SearchOptionsSaveInput {
    db::SearchOptions options;
};

struct SearchOptionsLoadOutput {
    // Absent when nothing usable is stored; the interface applies its defaults.
    std::optional<db::SearchOptions> options;
};

struct RepeatOptionsSaveInput {
    db::RepeatOptions options;
};

struct RepeatOptionsLoadOutput {
    // Absent when nothing usable is stored; the interface applies its defaults.
    std::optional<db::RepeatOptions> options;
};

}  // namespace mivor::app
