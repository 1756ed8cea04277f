#pragma once

// The input and output records of the practice use cases. A phrase as the
// practice service sees it (PracticePhraseText) is the worker's own record,
// shared with its messages.

#include "application/workers/dto/practice_dto.h"
#include "database/rows/phrase.h"
#include "database/rows/practice_options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

struct PracticeOptionsSaveInput {
    db::PracticeOptions options;
};

struct PracticeOptionsLoadOutput {
    // None without a stored row or for a text the record's reader refuses.
    std::optional<db::PracticeOptions> options;
};

struct PracticeDrawMultiNextInput {
    std::string deckUuid;
    std::vector<std::string> excludedPhraseUuids;
    std::int64_t minPhraseCount = 1;
    std::int64_t maxPhraseCount = 1;
};

struct PracticeResolveOnEntryInput {
    std::string deckUuid;
    std::vector<std::string> savedPhraseUuids;
    std::int64_t minPhraseCount = 1;
    std::int64_t maxPhraseCount = 1;
};

struct PracticeSelectPhrasesOutput {
    std::vector<db::Phrase> phrases;
};

}  // namespace mivor::app
