#include "protocol/messages/json_text.h"

// A SAX handler builds the value. Members of an open object gather in a
// plain vector with a hash index of their keys (built once the object grows
// past a few members) and move into the ordered object when it closes, so no
// insert searches and no element is copied when a vector grows. Open
// containers are reached through pointers into their parent's storage,
// which does not change until they close.

#include "core/errors.h"
#include "core/utf8_code_points.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mivor::proto {
namespace {

using Json = nlohmann::ordered_json;

// Objects up to this many members find a repeated key by a plain search.
constexpr std::size_t kLinearSearchMembers = 8;

// A whole number as sign and magnitude.
struct WholeNumber {
    bool negative = false;
    std::uint64_t magnitude = 0;
};

// The exact value of a JSON number's text when it is whole and lies within
// [-2^63, 2^64): the digits with the point moved by the exponent, never
// through a double.
std::optional<WholeNumber> wholeNumberOf(std::string_view text) {
    WholeNumber number;
    std::size_t pos = 0;
    if (pos < text.size() && text[pos] == '-') {
        number.negative = true;
        ++pos;
    }
    std::string digits;
    std::int64_t pointAfter = 0;  // digits before the decimal point
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        digits.push_back(text[pos]);
        ++pointAfter;
    }
    if (pos < text.size() && text[pos] == '.') {
        for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
            digits.push_back(text[pos]);
        }
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negativeExponent = text[pos] == '-';
            ++pos;
        }
        // Held below 10^12: far beyond any whole number of 20 digits, and
        // short of overflowing when the digit count is added.
        std::int64_t exponent = 0;
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
            exponent = std::min<std::int64_t>(exponent * 10 + (text[pos] - '0'), 1'000'000'000'000);
        }
        pointAfter += negativeExponent ? -exponent : exponent;
    }
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return WholeNumber{};  // zero, "-0.0" included
    }
    pointAfter -= static_cast<std::int64_t>(first);
    const std::size_t last = digits.find_last_not_of('0');
    std::string significant = digits.substr(first, last - first + 1);
    if (pointAfter < static_cast<std::int64_t>(significant.size())) {
        return std::nullopt;  // a fraction remains
    }
    if (pointAfter > 20) {
        return std::nullopt;  // at least 10^20, beyond 2^64
    }
    significant.append(static_cast<std::size_t>(pointAfter) - significant.size(), '0');
    const char* end = significant.data() + significant.size();
    const auto [next, error] = std::from_chars(significant.data(), end, number.magnitude);
    if (error != std::errc() || next != end) {
        return std::nullopt;
    }
    if (number.negative && number.magnitude > (std::uint64_t{1} << 63)) {
        return std::nullopt;
    }
    return number;
}

class LinearBuilder {
public:
    explicit LinearBuilder(Json& root) : m_root(root) {}

    bool null() { return place(Json(nullptr)) != nullptr; }
    bool boolean(bool value) { return place(Json(value)) != nullptr; }
    bool number_integer(Json::number_integer_t value) { return place(Json(value)) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t value) { return place(Json(value)) != nullptr; }

    bool number_float(Json::number_float_t value, const Json::string_t& text) {
        const auto whole = wholeNumberOf(text);
        if (!whole) {
            return place(Json(value)) != nullptr;
        }
        if (whole->negative && whole->magnitude != 0) {
            // The two's complement of the magnitude; 2^63 gives -2^63.
            return place(Json(static_cast<Json::number_integer_t>(0 - whole->magnitude))) !=
                   nullptr;
        }
        return place(Json(whole->magnitude)) != nullptr;
    }

    // The lexer clears its buffer before the next token, so the text may be
    // taken rather than copied.
    bool string(Json::string_t& value) { return place(Json(std::move(value))) != nullptr; }
    bool binary(Json::binary_t& value) { return place(Json(std::move(value))) != nullptr; }

    bool start_object(std::size_t /*elements*/) {
        m_open.emplace_back(place(Json(Json::value_t::object)), true);
        return true;
    }

    bool key(Json::string_t& name) {
        Open& object = m_open.back();
        if (const auto found = indexOf(object, name)) {
            object.pending = *found;
            return true;
        }
        object.pending = object.members.size();
        if (!object.index.empty()) {
            object.index.emplace(name, object.pending);
        }
        object.members.emplace_back(std::move(name), Json());
        if (object.index.empty() && object.members.size() > kLinearSearchMembers) {
            for (std::size_t i = 0; i < object.members.size(); ++i) {
                object.index.emplace(object.members[i].first, i);
            }
        }
        return true;
    }

    bool end_object() {
        Open& object = m_open.back();
        auto& members = static_cast<Json::object_t::Container&>(
            object.container->get_ref<Json::object_t&>());
        members.reserve(object.members.size());
        for (auto& [name, value] : object.members) {
            members.emplace_back(std::move(name), std::move(value));
        }
        m_open.pop_back();
        return true;
    }

    bool start_array(std::size_t /*elements*/) {
        m_open.emplace_back(place(Json(Json::value_t::array)), false);
        return true;
    }

    bool end_array() {
        m_open.pop_back();
        return true;
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*lastToken*/,
                     const nlohmann::detail::exception& error) {
        m_error = error.what();
        return false;
    }

    const std::string& error() const { return m_error; }

private:
    // An array or object whose end has not come yet.
    struct Open {
        Open(Json* openContainer, bool object) : container(openContainer), isObject(object) {}

        Json* container;
        bool isObject;
        // An object's members so far, and the one whose value comes next.
        std::vector<std::pair<std::string, Json>> members;
        std::unordered_map<std::string, std::size_t> index;
        std::size_t pending = 0;
    };

    static std::optional<std::size_t> indexOf(const Open& object, const std::string& name) {
        if (!object.index.empty()) {
            const auto found = object.index.find(name);
            return found == object.index.end() ? std::nullopt
                                               : std::optional<std::size_t>(found->second);
        }
        for (std::size_t i = 0; i < object.members.size(); ++i) {
            if (object.members[i].first == name) {
                return i;
            }
        }
        return std::nullopt;
    }

    // Stores a value where the document puts it: the root, the end of the
    // open array, or the member of the open object whose key came last.
    Json* place(Json value) {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Open& parent = m_open.back();
        if (parent.isObject) {
            Json& slot = parent.members[parent.pending].second;
            slot = std::move(value);
            return &slot;
        }
        auto& elements = parent.container->get_ref<Json::array_t&>();
        elements.push_back(std::move(value));
        return &elements.back();
    }

    Json& m_root;
    std::vector<Open> m_open;
    std::string m_error;
};

// "line L, column C" of a byte offset, both counted from 1.
std::string positionOf(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, offset);
    const auto lines = std::count(before.begin(), before.end(), '\n');
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t column =
        lineStart == std::string_view::npos ? offset + 1 : offset - lineStart;
    return "line " + std::to_string(lines + 1) + ", column " + std::to_string(column);
}

}  // namespace

std::string boundedJsonExplanation(std::string_view explanation) {
    // A code point takes at most four bytes, so the first 201 lie within
    // these; whether there are more than 200 is all that matters beyond.
    constexpr std::size_t kMaxBytes = 4 * (kMaxJsonExplanationCodePoints + 1);
    const std::vector<core::Utf8CodePoint> codePoints =
        core::decodeUtf8(explanation.substr(0, kMaxBytes));
    const bool cut = codePoints.size() > kMaxJsonExplanationCodePoints;
    const std::size_t kept = cut ? kMaxJsonExplanationCodePoints : codePoints.size();
    std::string bounded;
    bounded.reserve(kMaxBytes);
    for (std::size_t i = 0; i < kept; ++i) {
        const core::Utf8CodePoint& codePoint = codePoints[i];
        if (codePoint.valid) {
            bounded.append(explanation.substr(codePoint.byteOffset, codePoint.byteLength));
        } else {
            core::appendUtf8(bounded, core::kReplacementCharacter);
        }
    }
    if (cut) {
        bounded.append("\u2026");
    }
    return bounded;
}

nlohmann::ordered_json parseJsonText(std::string_view text) {
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        throw core::FormatException("Invalid JSON: a NUL byte at " + positionOf(text, nul) +
                                    " is not JSON");
    }
    Json root;
    LinearBuilder builder(root);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
        throw core::FormatException("Invalid JSON: " + boundedJsonExplanation(builder.error()));
    }
    return root;
}

}  // namespace mivor::proto
