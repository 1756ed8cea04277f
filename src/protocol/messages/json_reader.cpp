/*
 * Decodes proto3 JSON, given as text or as an already parsed value, into a protobuf message, and
 * throws FormatException with the member path and a reason when decoding fails. Keys may be a
 * field's JSON name or its snake_case form, and null members are skipped. Integers come from JSON
 * integers or decimal strings within range. Floating fields also take numeric strings, NaN and the
 * infinities. Bytes take either base64 alphabet, enums take a name or a declared number, and
 * Timestamp messages are read from RFC 3339 text. When the caller passes a MapKeyOrder, the member
 * order of every map read is recorded under that map's field path.
 */
#include "protocol/messages/json_reader.h"

// The reader walks the JSON value and the message's descriptor together,
// writing through reflection into a fresh message of the same type. The path
// of member keys is kept on a stack for failure texts; a second path of
// canonical field names is kept for the map key orders. Only when the whole
// value has been read is the fresh message swapped into the caller's.

#include "core/crypto.h"
#include "core/errors.h"
#include "core/utc_time.h"
#include "protocol/messages/json_text.h"

#include <google/protobuf/descriptor.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivor::proto {
namespace {

using Json = nlohmann::ordered_json;
using google::protobuf::Descriptor;
using google::protobuf::EnumValueDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// These failure reasons are shared by several read paths; fail appends them after the member path.
constexpr std::string_view kIntReason = "Expected int or stringified int";
constexpr std::string_view kTimestampReason = "Expected RFC 3339 timestamp String";
// A message of this type is matched by its full type name and read from a string instead of an
// object.
constexpr std::string_view kTimestampName = "google.protobuf.Timestamp";

// Seconds of 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z, the range of a
// Timestamp.
constexpr std::int64_t kMinTimestampSeconds = -62135596800;
// The range is checked after the zone offset is applied, so 9999-12-31T23:59:59-01:00 lands one
// hour past the maximum and is refused.
constexpr std::int64_t kMaxTimestampSeconds = 253402300799;

// "nAnswers" -> "n_answers": every capital becomes "_" + its lower case.
std::string snakeCase(std::string_view camel) {
    std::string snake;
    snake.reserve(camel.size() + 4);
    // Only ASCII capitals change, so digits and underscores pass through unchanged: "x2Y" becomes
    // "x2_y".
    for (const char c : camel) {
        if (c >= 'A' && c <= 'Z') {
            snake.push_back('_');
            snake.push_back(static_cast<char>(c - 'A' + 'a'));
        } else {
            snake.push_back(c);
        }
    }
    return snake;
}

// Every field's exact JSON name is tried before any snake_case form, so an exact match always
// wins. For a field with JSON name "nAnswers", the key "nAnswers" matches in the first loop and
// "n_answers" in the second. Returns null when neither matches.
const FieldDescriptor* findField(const Descriptor& type, std::string_view key) {
    for (int i = 0; i < type.field_count(); ++i) {
        if (type.field(i)->json_name() == key) {
            return type.field(i);
        }
    }
    for (int i = 0; i < type.field_count(); ++i) {
        if (snakeCase(type.field(i)->json_name()) == key) {
            return type.field(i);
        }
    }
    return nullptr;
}

// An optional leading minus followed by at least one ASCII digit; "", "-", "+5", "1.0" and "1e3"
// are refused. Leading zeros such as "007" pass.
bool isDecimal(std::string_view text) {
    const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// The integer a JSON value holds when it lies within T's range: a JSON
// integer or decimal text. parseJsonText holds every whole number within
// [-2^63, 2^64) as an integer, however it is written, so a number held as a
// double is a fraction or out of range (a double cannot tell 2^63 from
// 2^63 + 1, so it is never consulted).
template <class T>
std::optional<T> integerOf(const Json& value) {
    // Unsigned is tested first because nlohmann's is_number_integer is also true for unsigned
    // values, and reading 2^63 or more as int64 would not keep the value. std::in_range then
    // rejects, without wrapping, values such as -1 for uint32 or 2^31 for int32.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return std::in_range<T>(number) ? std::optional<T>(static_cast<T>(number)) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return std::in_range<T>(number) ? std::optional<T>(static_cast<T>(number)) : std::nullopt;
    }
    // A string counts only as plain decimal text: "12" reads as 12, while " 12", "1.0" and "1e2"
    // fail. from_chars refuses a minus sign for an unsigned T.
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (!isDecimal(text)) {
            return std::nullopt;
        }
        T result{};
        const char* end = text.data() + text.size();
        const auto [next, error] = std::from_chars(text.data(), end, result);
        // Overflow reports result_out_of_range, so "99999999999" read as int32 is refused; next !=
        // end catches any unread tail.
        if (error != std::errc() || next != end) {
            return std::nullopt;
        }
        return result;
    }
    return std::nullopt;
}

// Numeric text in the JSON number syntax without its strictness about
// leading zeros: sign, digits, point, exponent.
std::optional<double> parseNumericText(std::string_view text) {
    // The three special names are matched exactly and with case. They are checked before the
    // character filter, which would reject them.
    if (text == "NaN") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (text == "Infinity") {
        return std::numeric_limits<double>::infinity();
    }
    if (text == "-Infinity") {
        return -std::numeric_limits<double>::infinity();
    }
    // from_chars would also take "inf" and "nan" in any case; allow only the
    // characters of a plain number.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) {
        return std::nullopt;
    }
    double number = 0;
    const char* end = text.data() + text.size();
    // The filter lets '+' through for exponents such as "1e+5", but from_chars refuses a leading
    // plus. "1e400" overflows to result_out_of_range and is refused, while "01.5" is accepted as
    // 1.5.
    const auto [next, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || next != end) {
        return std::nullopt;
    }
    return number;
}

float narrowToFloat(double number) {
    // A finite double beyond the float range has no float value; converting
    // it is undefined, so it becomes the infinity of its sign.
    if (std::isfinite(number) && std::abs(number) > std::numeric_limits<float>::max()) {
        return number > 0 ? std::numeric_limits<float>::infinity()
                          : -std::numeric_limits<float>::infinity();
    }
    // In-range values round to a float. NaN and the infinities convert as they are.
    return static_cast<float>(number);
}

// Reads `count` decimal digits at `pos`; advances `pos`.
std::optional<int> digitsAt(std::string_view text, std::size_t& pos, std::size_t count) {
    // pos is left unmoved on failure, whether the text is too short or a character is not a digit.
    if (pos + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

// A character is consumed only on a match, so a caller can try alternatives at the same position,
// such as 'T' and then 't'.
bool expectChar(std::string_view text, std::size_t& pos, char wanted) {
    if (pos < text.size() && text[pos] == wanted) {
        ++pos;
        return true;
    }
    return false;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12, which parseRfc3339 checks before it calls this. February 2024 gives
    // 29.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

struct SecondsAndNanos {
    std::int64_t seconds = 0;
    std::int32_t nanos = 0;
};

// "YYYY-MM-DDTHH:MM:SS[.f{1,9}](Z|+HH:MM|-HH:MM)"; "T" and "Z" may also be
// lower case (RFC 3339 allows it). Leap seconds are refused, like the
// Timestamp type does.
std::optional<SecondsAndNanos> parseRfc3339(std::string_view text) {
    std::size_t pos = 0;
    const auto year = digitsAt(text, pos, 4);
    if (!year || !expectChar(text, pos, '-')) {
        return std::nullopt;
    }
    const auto month = digitsAt(text, pos, 2);
    if (!month || *month < 1 || *month > 12 || !expectChar(text, pos, '-')) {
        return std::nullopt;
    }
    const auto day = digitsAt(text, pos, 2);
    // The day is checked against the month's length, so 2023-02-29 fails while 2024-02-29 passes.
    if (!day || *day < 1 || *day > daysInMonth(*year, *month)) {
        return std::nullopt;
    }
    if (!expectChar(text, pos, 'T') && !expectChar(text, pos, 't')) {
        return std::nullopt;
    }
    const auto hour = digitsAt(text, pos, 2);
    if (!hour || *hour > 23 || !expectChar(text, pos, ':')) {
        return std::nullopt;
    }
    const auto minute = digitsAt(text, pos, 2);
    if (!minute || *minute > 59 || !expectChar(text, pos, ':')) {
        return std::nullopt;
    }
    const auto second = digitsAt(text, pos, 2);
    if (!second || *second > 59) {
        return std::nullopt;
    }
    std::int32_t nanos = 0;
    // The fraction needs 1 to 9 digits and is scaled to nanoseconds: ".5" gives 500000000 and
    // ".123456789" gives 123456789. A tenth digit or a point with no digits fails.
    if (expectChar(text, pos, '.')) {
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (++digits > 9) {
                return std::nullopt;
            }
            nanos = nanos * 10 + (text[pos] - '0');
            ++pos;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        for (std::size_t i = digits; i < 9; ++i) {
            nanos *= 10;
        }
    }
    // The offset is subtracted below, turning local time into UTC: 12:00:00+02:00 gives 10:00:00Z,
    // and -00:30 adds half an hour.
    std::int64_t offsetSeconds = 0;
    if (!expectChar(text, pos, 'Z') && !expectChar(text, pos, 'z')) {
        int sign = 0;
        if (expectChar(text, pos, '+')) {
            sign = 1;
        } else if (expectChar(text, pos, '-')) {
            sign = -1;
        } else {
            return std::nullopt;
        }
        const auto offsetHours = digitsAt(text, pos, 2);
        if (!offsetHours || *offsetHours > 23 || !expectChar(text, pos, ':')) {
            return std::nullopt;
        }
        const auto offsetMinutes = digitsAt(text, pos, 2);
        if (!offsetMinutes || *offsetMinutes > 59) {
            return std::nullopt;
        }
        offsetSeconds =
            sign * (std::int64_t{*offsetHours} * 3600 + std::int64_t{*offsetMinutes} * 60);
    }
    // Any text after the zone, such as spaces or a second zone, makes the whole timestamp invalid.
    if (pos != text.size()) {
        return std::nullopt;
    }
    // Local wall-clock seconds minus the zone offset give UTC seconds, which the range check then
    // tests.
    const std::int64_t seconds = core::daysFromCivil(*year, *month, *day) * 86400 +
                                 std::int64_t{*hour} * 3600 + std::int64_t{*minute} * 60 + *second -
                                 offsetSeconds;
    if (seconds < kMinTimestampSeconds || seconds > kMaxTimestampSeconds) {
        return std::nullopt;
    }
    return SecondsAndNanos{seconds, nanos};
}

// One Reader serves one decode. m_path grows and shrinks as each member, list index or map key is
// entered, and it is pushed before any step that can fail, so the failure text names the exact
// value.
class Reader {
public:
    explicit Reader(MapKeyOrder* order) : m_order(order) {}

    // orderPath is the dotted path of canonical JSON names from the root message, and the root's
    // path is empty. Because each non-null member clears its field first, when both "nAnswers" and
    // "n_answers" appear the later one wins and lists are not merged.
    void readMessage(const Json& value, Message& message, const std::string& orderPath) {
        const Descriptor& type = *message.GetDescriptor();
        // Timestamp is tested before the object check because its JSON form is a string.
        if (type.full_name() == kTimestampName) {
            readTimestamp(value, message);
            return;
        }
        if (!value.is_object()) {
            fail("Expected JSON object");
        }
        for (const auto& [key, member] : value.items()) {
            m_path.push_back(key);
            const FieldDescriptor* field = findField(type, key);
            if (field == nullptr) {
                // The key is already on m_path, so the reported path ends with the unknown key
                // itself.
                fail("Unknown field name '" + key + "'");
            }
            // A null member leaves the field untouched, as if it were absent; it is not cleared.
            if (!member.is_null()) {
                // The canonical JSON name is used, not the key as written, so snake_case and
                // camelCase input record map orders under the same path.
                const std::string fieldPath =
                    orderPath.empty() ? field->json_name() : orderPath + "." + field->json_name();
                message.GetReflection()->ClearField(&message, field);
                if (field->is_map()) {
                    readMap(member, message, *field, fieldPath);
                } else if (field->is_repeated()) {
                    readList(member, message, *field, fieldPath);
                } else {
                    readSingle(member, message, *field, fieldPath);
                }
            }
            m_path.pop_back();
        }
    }

private:
    // With m_path {"items", "0", "id"} the text reads: Protobuf JSON decoding failed at:
    // root["items"]["0"]["id"]. Expected int or stringified int. List indices appear as quoted
    // decimal text.
    [[noreturn]] void fail(std::string_view reason) const {
        std::string text = "Protobuf JSON decoding failed at: root";
        for (const std::string& step : m_path) {
            text.append("[\"").append(step).append("\"]");
        }
        text.append(". ").append(reason);
        throw core::FormatException(std::move(text));
    }

    void readTimestamp(const Json& value, Message& message) {
        if (!value.is_string()) {
            fail(kTimestampReason);
        }
        const auto instant = parseRfc3339(value.get_ref<const std::string&>());
        if (!instant) {
            fail(kTimestampReason);
        }
        const Descriptor& type = *message.GetDescriptor();
        const Reflection& reflection = *message.GetReflection();
        // The seconds and nanos fields are set through reflection instead of a generated type, so
        // any message whose type is google.protobuf.Timestamp can be filled.
        reflection.SetInt64(&message, type.FindFieldByName("seconds"), instant->seconds);
        reflection.SetInt32(&message, type.FindFieldByName("nanos"), instant->nanos);
    }

    void readMap(const Json& value, Message& message, const FieldDescriptor& field,
                 const std::string& fieldPath) {
        if (!value.is_object()) {
            fail("Expected a map");
        }
        // A map field is a repeated field of entry messages, each holding one key field and one
        // value field.
        const FieldDescriptor& keyField = *field.message_type()->map_key();
        const FieldDescriptor& valueField = *field.message_type()->map_value();
        std::vector<std::string> keys;
        for (const auto& [key, entryValue] : value.items()) {
            m_path.push_back(key);
            // One entry message is appended per JSON member, in the object's member order.
            Message& entry = *message.GetReflection()->AddMessage(&message, &field);
            // Object keys are always text; a non-text key type reads the text
            // as its value (decimal digits, "true"/"false").
            Json keyValue(key);
            // Only a bool key type turns the text into a JSON bool. Integer key types keep the
            // text, which integerOf accepts as decimal: key "42" in an int32 map reads as 42, and
            // "4x" fails. A bool key other than "true" or "false" stays text, so readBool fails.
            if (keyField.cpp_type() == FieldDescriptor::CPPTYPE_BOOL &&
                (key == "true" || key == "false")) {
                keyValue = key == "true";
            }
            // The value's order path gets the key appended, so a map nested inside entry "foo" of
            // map "entries" records under "entries.foo.inner".
            readSingle(keyValue, entry, keyField, fieldPath);
            readSingle(entryValue, entry, valueField, fieldPath + "." + key);
            keys.push_back(key);
            m_path.pop_back();
        }
        // The keys are recorded only after every entry has been read, in member order, which the
        // ordered JSON type keeps.
        if (m_order != nullptr) {
            m_order->record(fieldPath, std::move(keys));
        }
    }

    void readList(const Json& value, Message& message, const FieldDescriptor& field,
                  const std::string& fieldPath) {
        if (!value.is_array()) {
            fail("Expected a list");
        }
        const Reflection& reflection = *message.GetReflection();
        std::size_t index = 0;
        for (const Json& element : value) {
            m_path.push_back(std::to_string(index));
            // elementPath matters only for message elements, whose nested maps record under paths
            // such as "articles.2.tags".
            const std::string elementPath = fieldPath + "." + std::to_string(index);
            // Each read helper throws on a mismatch. What was already appended stays in the fresh
            // message, which readJsonValueInto then discards.
            switch (field.cpp_type()) {
                case FieldDescriptor::CPPTYPE_INT32:
                    reflection.AddInt32(&message, &field, readInteger<std::int32_t>(element));
                    break;
                case FieldDescriptor::CPPTYPE_INT64:
                    reflection.AddInt64(&message, &field, readInteger<std::int64_t>(element));
                    break;
                case FieldDescriptor::CPPTYPE_UINT32:
                    reflection.AddUInt32(&message, &field, readInteger<std::uint32_t>(element));
                    break;
                case FieldDescriptor::CPPTYPE_UINT64:
                    reflection.AddUInt64(&message, &field, readInteger<std::uint64_t>(element));
                    break;
                case FieldDescriptor::CPPTYPE_FLOAT:
                    reflection.AddFloat(&message, &field, narrowToFloat(readDouble(element)));
                    break;
                case FieldDescriptor::CPPTYPE_DOUBLE:
                    reflection.AddDouble(&message, &field, readDouble(element));
                    break;
                case FieldDescriptor::CPPTYPE_BOOL:
                    reflection.AddBool(&message, &field, readBool(element));
                    break;
                case FieldDescriptor::CPPTYPE_STRING:
                    reflection.AddString(&message, &field, readText(element, field));
                    break;
                case FieldDescriptor::CPPTYPE_ENUM:
                    reflection.AddEnumValue(&message, &field, readEnum(element, field));
                    break;
                case FieldDescriptor::CPPTYPE_MESSAGE:
                    readMessage(element, *reflection.AddMessage(&message, &field), elementPath);
                    break;
            }
            m_path.pop_back();
            ++index;
        }
    }

    // This serves singular fields and map keys and values alike. A message field is read in place
    // into its mutable sub-message.
    void readSingle(const Json& value, Message& message, const FieldDescriptor& field,
                    const std::string& fieldPath) {
        const Reflection& reflection = *message.GetReflection();
        switch (field.cpp_type()) {
            case FieldDescriptor::CPPTYPE_INT32:
                reflection.SetInt32(&message, &field, readInteger<std::int32_t>(value));
                break;
            case FieldDescriptor::CPPTYPE_INT64:
                reflection.SetInt64(&message, &field, readInteger<std::int64_t>(value));
                break;
            case FieldDescriptor::CPPTYPE_UINT32:
                reflection.SetUInt32(&message, &field, readInteger<std::uint32_t>(value));
                break;
            case FieldDescriptor::CPPTYPE_UINT64:
                reflection.SetUInt64(&message, &field, readInteger<std::uint64_t>(value));
                break;
            case FieldDescriptor::CPPTYPE_FLOAT:
                reflection.SetFloat(&message, &field, narrowToFloat(readDouble(value)));
                break;
            case FieldDescriptor::CPPTYPE_DOUBLE:
                reflection.SetDouble(&message, &field, readDouble(value));
                break;
            case FieldDescriptor::CPPTYPE_BOOL:
                reflection.SetBool(&message, &field, readBool(value));
                break;
            case FieldDescriptor::CPPTYPE_STRING:
                reflection.SetString(&message, &field, readText(value, field));
                break;
            case FieldDescriptor::CPPTYPE_ENUM:
                reflection.SetEnumValue(&message, &field, readEnum(value, field));
                break;
            case FieldDescriptor::CPPTYPE_MESSAGE:
                readMessage(value, *reflection.MutableMessage(&message, &field), fieldPath);
                break;
        }
    }

    template <class T>
    T readInteger(const Json& value) const {
        const auto number = integerOf<T>(value);
        if (!number) {
            fail(kIntReason);
        }
        return *number;
    }

    double readDouble(const Json& value) const {
        // A JSON number of any kind converts to double, so an integer above 2^53 may lose
        // precision.
        if (value.is_number()) {
            return value.get<double>();
        }
        if (!value.is_string()) {
            fail("Expected a double represented as a String or number");
        }
        const auto number = parseNumericText(value.get_ref<const std::string&>());
        if (!number) {
            fail("Expected String to encode a double");
        }
        return *number;
    }

    bool readBool(const Json& value) const {
        if (!value.is_boolean()) {
            fail("Expected bool value");
        }
        return value.get<bool>();
    }

    std::string readText(const Json& value, const FieldDescriptor& field) const {
        // Bytes and string fields share the string cpp type, so the declared field type decides
        // whether base64 decoding applies.
        if (field.type() == FieldDescriptor::TYPE_BYTES) {
            return readBytes(value);
        }
        if (!value.is_string()) {
            fail("Expected String value");
        }
        return value.get<std::string>();
    }

    // Standard base64, or the URL-safe alphabet, each padded or not.
    std::string readBytes(const Json& value) const {
        constexpr std::string_view kReason = "Expected bytes encoded as base64 String";
        if (!value.is_string()) {
            fail(kReason);
        }
        const auto& text = value.get_ref<const std::string&>();
        std::vector<std::uint8_t> bytes;
        // The standard alphabet is tried first and the URL-safe one second; the member fails only
        // when both decoders throw.
        try {
            bytes = core::base64Decode(text);
        } catch (const core::FormatException&) {
            try {
                bytes = core::base64UrlDecode(text);
            } catch (const core::FormatException&) {
                fail(kReason);
            }
        }
        return std::string(bytes.begin(), bytes.end());
    }

    int readEnum(const Json& value, const FieldDescriptor& field) const {
        // A double with a fraction is refused here. A whole double gets past this test, but
        // integerOf yields nothing for a double, so it still ends in "Unknown enum value".
        const bool fraction =
            value.is_number_float() && std::trunc(value.get<double>()) != value.get<double>();
        if (!(value.is_string() || value.is_number()) || fraction) {
            fail("Expected enum as a string or integer");
        }
        const EnumValueDescriptor* known = nullptr;
        // Names must match the declared value name exactly, such as "TASK_STATUS_SUCCESS". A
        // number must be a declared value of the enum; an undeclared one fails instead of being
        // kept.
        if (value.is_string()) {
            known = field.enum_type()->FindValueByName(value.get_ref<const std::string&>());
        } else if (const auto number = integerOf<std::int32_t>(value)) {
            known = field.enum_type()->FindValueByNumber(*number);
        }
        if (known == nullptr) {
            fail("Unknown enum value");
        }
        return known->number();
    }

    // Null when the caller wants no map orders; readMap then records nothing.
    MapKeyOrder* m_order;
    // Member keys and list indices from the root down to the value being read; only fail reads it.
    std::vector<std::string> m_path;
};

}  // namespace

void readJsonValueInto(const nlohmann::ordered_json& value, google::protobuf::Message& message,
                       MapKeyOrder* order) {
    // The order is also collected into a local MapKeyOrder and moved out only after the swap, so a
    // failed read leaves *order as it was too.
    const std::unique_ptr<Message> fresh(message.New());
    MapKeyOrder freshOrder;
    // A null sink is passed on when the caller wants no order, so no paths are recorded.
    Reader(order != nullptr ? &freshOrder : nullptr).readMessage(value, *fresh, "");
    message.GetReflection()->Swap(&message, fresh.get());
    if (order != nullptr) {
        *order = std::move(freshOrder);
    }
}

void readJsonTextInto(std::string_view text, google::protobuf::Message& message,
                      MapKeyOrder* order) {
    // The whole text is parsed first; the message is changed only when parsing and reading both
    // succeed.
    readJsonValueInto(parseJsonText(text), message, order);
}

}  // namespace mivor::proto
