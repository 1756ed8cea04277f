#pragma once

// The text of the bulk-add dialog as phrases: one block of one or two
// non-blank lines per phrase (content, then an optional cue), blocks
// separated by a blank line. A block of three or more non-blank lines is
// not a phrase: it is returned as an overlong group for the user to fix.
// Pure; any thread.

#include "application/workers/dto/deck_phrase_dto.h"

#include <string>
#include <string_view>
#include <vector>

namespace mivor::ui {

struct BulkParseResult {
    // In input order; of equal (content, cue) pairs only the first.
    std::vector<app::BulkPhrase> phrases;
    // Each overlong block's non-blank lines as typed (without carriage
    // returns), in input order.
    std::vector<std::vector<std::string>> overlongGroups;

    friend bool operator==(const BulkParseResult&, const BulkParseResult&) = default;
};

// Carriage returns are dropped; blocks are cut at each run that holds two
// line feeds with only spaces (U+0020, not tabs) before, between and after
// them. A line counts when it is not blank after trimming white space; the
// content and the cue are trimmed with every inner run of white space made
// one space. Never throws.
BulkParseResult parseBulkInput(std::string_view text);

}  // namespace mivor::ui
