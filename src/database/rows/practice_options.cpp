/*
 * Reads and writes the practice-screen options as one-flag JSON, with both directions handed to
 * the shared option-flag helpers under the member name "showInput".
 */
#include "database/rows/practice_options.h"

#include "database/rows/option_flag_json.h"

namespace mivor::db {

std::string PracticeOptions::toJson() const {
    return detail::writeOptionFlag("showInput", showInput);
}

std::optional<PracticeOptions> PracticeOptions::fromJson(std::string_view text) {
    const std::optional<bool> flag = detail::readOptionFlag(text, "showInput");
    if (!flag) {
        return std::nullopt;
    }
    return PracticeOptions{*flag};
}

}  // namespace mivor::db
