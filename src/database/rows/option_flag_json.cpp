#include "database/rows/option_flag_json.h"

#include <nlohmann/json.hpp>

namespace mivor::db::detail {

std::string writeOptionFlag(std::string_view member, bool flag) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object[std::string(member)] = flag;
    return object.dump();
}

std::optional<bool> readOptionFlag(std::string_view text, std::string_view member) noexcept {
    try {
        const auto value = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (!value.is_object()) {  // also a parse failure, which gives a discarded value
            return std::nullopt;
        }
        const auto found = value.find(member);
        if (found == value.end() || !found->is_boolean()) {
            return std::nullopt;
        }
        return found->get<bool>();
    } catch (...) {
        // Only allocation can fail here; a settings text never makes a record fail loudly.
        return std::nullopt;
    }
}

}  // namespace mivor::db::detail
