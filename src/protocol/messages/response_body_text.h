#pragma once

// The text of a service response body, decoded by its Content-Type the way
// every endpoint expects: application/json without a charset parameter is
// UTF-8; a declared charset that the system's converter knows is that
// charset; anything else (an unknown charset, another media type without a
// charset, no Content-Type at all) is Latin-1. Which header value to pass is
// the API client's business.

#include <optional>
#include <string>
#include <string_view>

namespace mivor::proto {

// The body as UTF-8 text. `contentType` is the Content-Type header value
// ("application/json; charset=utf-8"), absent when the response had none;
// media type and parameter names compare ignoring case, a parameter value
// may be quoted. Throws FormatException "Invalid <charset> text in response
// body at byte <offset>" when the bytes are malformed in the charset chosen
// (UTF-8 included). Pure; any thread.
std::string decodeResponseBodyText(std::string_view body,
                                   std::optional<std::string_view> contentType);

}  // namespace mivor::proto
