/*
 * Converts the options record to and from its one-member JSON text through the shared option-flag
 * helpers.
 */
#include "database/rows/added_phrases_options.h"

#include "database/rows/option_flag_json.h"

namespace mivor::db {

std::string AddedPhrasesOptions::toJson() const {
    return detail::writeOptionFlag("unansweredOnly", unansweredOnly);
}

std::optional<AddedPhrasesOptions> AddedPhrasesOptions::fromJson(std::string_view text) {
    const std::optional<bool> flag = detail::readOptionFlag(text, "unansweredOnly");
    // Text the helper rejects, such as {"unansweredOnly":1}, gives none rather than a default
    // record.
    if (!flag) {
        return std::nullopt;
    }
    return AddedPhrasesOptions{*flag};
}

}  // namespace mivor::db
