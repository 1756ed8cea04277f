/*
 * Shared HTTP helpers: method names, header lookup that folds only ASCII letters, and the response
 * accessors, which chain findHeader into the body text decoder.
 */
#include "protocol/http_client.h"

#include "protocol/messages/response_body_text.h"

#include <algorithm>

namespace mivor::protocol {
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // The four-iterator std::equal yields false when the lengths differ; only 'A' to 'Z' are
    // folded, so bytes above 127 must match exactly.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

const char* httpMethodName(HttpMethod method) {
    switch (method) {
        case HttpMethod::Get:
            return "GET";
        case HttpMethod::Post:
            return "POST";
        case HttpMethod::Put:
            return "PUT";
        case HttpMethod::Patch:
            return "PATCH";
        case HttpMethod::Delete:
            return "DELETE";
    }
    // Reached only for a value outside the five enumerators, which then names GET.
    return "GET";
}

// The first match wins, so of two Content-Type fields only the first is ever seen.
std::optional<std::string> findHeader(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [fieldName, value] : headers) {
        if (equalsIgnoringAsciiCase(fieldName, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> HttpResponse::contentType() const {
    return findHeader(headers, "Content-Type");
}

std::string HttpResponse::bodyText() const {
    const std::optional<std::string> type = contentType();
    // The view into type stays valid because type outlives the call; an answer without the header
    // passes nullopt.
    return proto::decodeResponseBodyText(
        body, type ? std::optional<std::string_view>(*type) : std::nullopt);
}

}  // namespace mivor::protocol
