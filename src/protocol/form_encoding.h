#pragma once

// The percent-encoding of form bodies and query strings
// (application/x-www-form-urlencoded): letters, digits and "-._~" stay, a
// space becomes "+", every other byte "%XX" (upper-case hex).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivor::protocol {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// One key or value, encoded. Pure; any thread.
std::string formEncode(std::string_view text);

// "key=value" for each field in the order given, joined with "&"; keys and
// values encoded. Empty for no fields.
std::string formEncodeFields(const FormFields& fields);

}  // namespace mivor::protocol
