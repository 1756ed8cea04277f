#pragma once

// JSON text from the service or the outbox, decoded in time linear in the
// text, however many members an object has (nlohmann's ordered objects
// search their keys on every insert, which is quadratic).

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace mivor::proto {

// The most code points of a parser's explanation that a failure text keeps.
inline constexpr std::size_t kMaxJsonExplanationCodePoints = 200;

// `explanation` as a failure text may carry it: valid UTF-8 (a byte that
// starts no well-formed sequence becomes U+FFFD) and, when longer than 200
// code points, its first 200 followed by "…". The parser quotes what it read
// since the last token, which may be the whole input.
std::string boundedJsonExplanation(std::string_view explanation);

// The JSON value `text` holds. Objects keep their members in document order;
// a key given twice keeps its first place and takes the later value, as
// nlohmann's own parser does. A number whose value is whole and within
// [-2^63, 2^64) is held as an integer however it is written ("1e3", "2.0",
// "-9.223372036854775808e18"), decided exactly from its digits; any other
// number is held as a double.
// Throws FormatException "Invalid JSON: " + the bounded explanation when the
// text is not exactly one JSON value. A raw NUL byte is never JSON, wherever
// it stands (the library's lexer would take it for the end of the input).
nlohmann::ordered_json parseJsonText(std::string_view text);

}  // namespace mivor::proto
