/*
 * Reads and writes the review-screen options through the shared option-flag JSON helpers; a text
 * without a usable "showInput" flag yields no record.
 */
#include "database/rows/repeat_options.h"

#include "database/rows/option_flag_json.h"

namespace mivor::db {

std::string RepeatOptions::toJson() const {
    return detail::writeOptionFlag("showInput", showInput);
}

std::optional<RepeatOptions> RepeatOptions::fromJson(std::string_view text) {
    const std::optional<bool> flag = detail::readOptionFlag(text, "showInput");
    if (!flag) {
        return std::nullopt;
    }
    return RepeatOptions{*flag};
}

}  // namespace mivor::db
