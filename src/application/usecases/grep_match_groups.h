#pragma once

// Grouping of grep hits by line text, and the orders the dictionary screens
// show them in. Titles and line texts are compared by their UTF-16 code units
// (so U+1D400 sorts before U+FF5A, unlike their UTF-8 bytes); the relative
// order of equal keys is kept. Pure functions, any thread.

#include "application/usecases/dict_inputs.h"
#include "protocol/messages/dict.pb.h"

#include <string_view>
#include <vector>

namespace mivor::app {

// One group per distinct line text of the response, sorted by line text. A
// group keeps the matches of the first line that produced it and lists every
// article with that line once, sorted by title.
std::vector<GrepMatchGroup> buildMatchGroups(const dict::v1::GrepResponse& response);

// The response's grep articles sorted by title.
std::vector<dict::v1::GrepArticle> grepArticlesSortedByTitle(
    const dict::v1::GrepResponse& response);

// Whether UTF-8 text `a` sorts before `b` by UTF-16 code units. Malformed
// bytes compare as U+FFFD.
bool lessByUtf16(std::string_view a, std::string_view b);

}  // namespace mivor::app
