/*
 * Implements the shared readers behind FakeRequest and the endpoints: header lookup, splitting the
 * target into path and query, form decoding, and reading JSON members under either
 * protocol-buffers spelling. A query value goes rawQuery → parseForm → formValue, with formDecode
 * turning each name and value into bytes. Members are looked up through findMember, on which
 * stringMember and int64Member build their type checks. Unreadable input surfaces as
 * FakeBadRequest, which the server answers with 400. No function keeps state between calls.
 */
#include "support/fake_service/fake_http.h"

#include <cctype>
#include <charconv>

namespace mivor::test {

namespace {

// Compares byte by byte in ASCII; the cast to unsigned char keeps std::tolower defined for bytes
// above 0x7F.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Gives the value of one hex digit in either case, and -1 for any other character, which
// formDecode treats as a broken escape.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string formDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both digits must exist: a lone "%" or "%4" at the end (i + 2 == size) fails, while
            // "%41" ending the text passes and gives 'A'.
            const bool complete = i + 2 < text.size();
            const int high = complete ? hexDigit(text[i + 1]) : -1;
            const int low = complete ? hexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                throw FakeBadRequest("broken percent-escape in \"" + std::string(text) + "\"");
            }
            // The two digits make one byte, e.g. "%2B" → 2*16+11 = 43, '+'; advancing i by 2 keeps
            // the digits from being copied as text.
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// Scans linearly, so with repeated names only the first is returned.
std::optional<std::string> FakeRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string FakeRequest::path() const {
    // With no '?', find gives npos and the whole target is the path.
    return target.substr(0, target.find('?'));
}

std::string FakeRequest::rawQuery() const {
    const auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

std::optional<std::string> FakeRequest::queryValue(std::string_view key) const {
    return formValue(parseForm(rawQuery()), key);
}

FakeResponse FakeResponse::json(int status, const FakeJson& body) {
    return FakeResponse{status, dumpJson(body), "application/json", {}};
}

FakeResponse FakeResponse::text(int status, std::string body, std::string contentType) {
    return FakeResponse{status, std::move(body), std::move(contentType), {}};
}

std::string dumpJson(const FakeJson& value) {
    // Indent -1 gives one line with no spaces between tokens; the replace handler writes U+FFFD
    // for invalid UTF-8 instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

FakeJson parseJsonObject(std::string_view body) {
    // Parsing without exceptions yields a discarded value for bad JSON, so syntax errors and
    // non-object tops (an array, a number) both end in the same FakeBadRequest.
    FakeJson value = FakeJson::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        throw FakeBadRequest("body is not a JSON object");
    }
    return value;
}

const FakeJson* findMember(const FakeJson& message, std::string_view camelName) {
    if (!message.is_object()) {
        return nullptr;
    }
    // The camelCase spelling is tried first; a null member counts as absent, so {"updatedAt":
    // null, "updated_at": 5} yields the 5.
    for (const std::string& key : {std::string(camelName), snakeCase(camelName)}) {
        const auto found = message.find(key);
        if (found != message.end() && !found->is_null()) {
            return &*found;
        }
    }
    return nullptr;
}

std::optional<std::string> stringMember(const FakeJson& message, std::string_view camelName) {
    const FakeJson* member = findMember(message, camelName);
    if (member == nullptr) {
        return std::nullopt;
    }
    if (!member->is_string()) {
        throw FakeBadRequest("member " + std::string(camelName) + " is not a string");
    }
    return member->get<std::string>();
}

std::optional<std::int64_t> int64Member(const FakeJson& message, std::string_view camelName) {
    const FakeJson* member = findMember(message, camelName);
    if (member == nullptr) {
        return std::nullopt;
    }
    // A JSON integer is taken as is; decimal text such as "-12" is accepted only when from_chars
    // consumes all of it, so "12x", "", " 12", "+12" and text beyond the int64 range fall through
    // to the throw, as does a float like 1.5.
    if (member->is_number_integer()) {
        return member->get<std::int64_t>();
    }
    if (member->is_string()) {
        const auto& text = member->get_ref<const std::string&>();
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size() && !text.empty()) {
            return value;
        }
    }
    throw FakeBadRequest("member " + std::string(camelName) + " is not an int64");
}

std::string snakeCase(std::string_view camelName) {
    std::string out;
    for (const char c : camelName) {
        // Only ASCII capitals are split, each becoming '_' plus its lower-case letter, so a
        // leading capital yields a leading underscore ("Id" → "_id").
        if (c >= 'A' && c <= 'Z') {
            out.push_back('_');
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

FakeJson withSnakeCaseKeys(const FakeJson& value) {
    if (value.is_object()) {
        FakeJson out = FakeJson::object();
        for (const auto& [key, member] : value.items()) {
            // Rebuilds recursively through objects and arrays; if two keys map to the same
            // snake_case key, the later value overwrites the earlier one.
            out[snakeCase(key)] = withSnakeCaseKeys(member);
        }
        return out;
    }
    if (value.is_array()) {
        FakeJson out = FakeJson::array();
        for (const auto& element : value) {
            out.push_back(withSnakeCaseKeys(element));
        }
        return out;
    }
    return value;
}

std::vector<std::pair<std::string, std::string>> parseForm(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    // Splits on '&'; empty pieces ("a=1&&b=2", a trailing '&') are skipped, and the loop ends once
    // start passes size() after the last piece.
    while (!text.empty() && start <= text.size()) {
        auto end = text.find('&', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view part = text.substr(start, end - start);
        if (!part.empty()) {
            const auto equals = part.find('=');
            if (equals == std::string_view::npos) {
                // A piece without '=' is a name with an empty value; only the first '=' splits, so
                // "a=b=c" gives a → "b=c".
                pairs.emplace_back(formDecode(part), std::string());
            } else {
                pairs.emplace_back(formDecode(part.substr(0, equals)),
                                   formDecode(part.substr(equals + 1)));
            }
        }
        start = end + 1;
    }
    return pairs;
}

std::optional<std::string> formValue(const std::vector<std::pair<std::string, std::string>>& form,
                                     std::string_view key) {
    for (const auto& [name, value] : form) {
        // Names compare exactly, so the key must already be in decoded form.
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace mivor::test
