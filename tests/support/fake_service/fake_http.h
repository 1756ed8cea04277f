#pragma once

// The request and answer values the fake service's endpoints work on, kept
// free of the HTTP library so that only the server's own source includes it,
// and the small readers the endpoints share for JSON bodies, forms and query
// strings.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivor::test {

// The fake writes and reads its JSON with members in the order given, as a
// protocol-buffers JSON writer does (field-number order).
using FakeJson = nlohmann::ordered_json;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the fake received it; also the entry type of its request log.
struct FakeRequest {
    std::string method;
    // The request target exactly as sent, with the "/api" prefix and the raw
    // (still percent-encoded) query: "/api/v1/sync/pull?limit=100".
    std::string target;
    // Every header the client sent, by name in the HTTP library's
    // (case-insensitive, sorted) order.
    HeaderList headers;
    // The raw body bytes.
    std::string body;

    // The value of the first header with this name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
    // `target` up to the "?".
    std::string path() const;
    // The raw query after the "?", empty when there is none.
    std::string rawQuery() const;
    // The first value of a query parameter, form-decoded ("+" is a space,
    // %XX a byte). Throws FakeBadRequest for a broken %-escape.
    std::optional<std::string> queryValue(std::string_view key) const;
};

// One answer of the fake.
struct FakeResponse {
    int status = 200;
    std::string body{};
    // Left out of the answer when empty.
    std::string contentType = "application/json";
    // Extra headers, e.g. a Location for a redirect.
    HeaderList headers{};

    // A JSON answer, written compactly as the service writes it.
    static FakeResponse json(int status, const FakeJson& body);
    // An answer with a body that is plain text to the client.
    static FakeResponse text(int status, std::string body, std::string contentType = "text/plain");
};

// Raised by an endpoint for a request it cannot read; the fake answers 400
// with {"detail": what()}.
class FakeBadRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The JSON text of a value, compact; invalid UTF-8 in texts is replaced
// rather than thrown on, since a test may store any bytes.
std::string dumpJson(const FakeJson& value);

// The request body read as a JSON object. Throws FakeBadRequest otherwise.
FakeJson parseJsonObject(std::string_view body);

// A message member by its lowerCamelCase name, or by the snake_case form of
// that name, as the protocol-buffers JSON reader accepts both; nullptr when
// absent or null.
const FakeJson* findMember(const FakeJson& message, std::string_view camelName);

// A text member; nullopt when absent. Throws FakeBadRequest for another type.
std::optional<std::string> stringMember(const FakeJson& message, std::string_view camelName);

// An int64 member given as a number or as decimal text; nullopt when absent.
// Throws FakeBadRequest for anything else.
std::optional<std::int64_t> int64Member(const FakeJson& message, std::string_view camelName);

// "nextUpdatedAfter" → "next_updated_after".
std::string snakeCase(std::string_view camelName);

// A copy of the value with every member key, at any depth, in snake_case.
FakeJson withSnakeCaseKeys(const FakeJson& value);

// The pairs of an application/x-www-form-urlencoded text, decoded. Throws
// FakeBadRequest for a broken %-escape.
std::vector<std::pair<std::string, std::string>> parseForm(std::string_view text);

// The first value of `key` in decoded form pairs.
std::optional<std::string> formValue(const std::vector<std::pair<std::string, std::string>>& form,
                                     std::string_view key);

}  // namespace mivor::test
