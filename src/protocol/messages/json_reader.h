#pragma once

// The strict reader of the service's proto3 JSON form (response bodies,
// outbox payloads, the stored dictionary list).
//
// Rules: a member key names a field by its lowerCamel JSON name or, failing
// that, its snake_case form; null leaves the field absent; an unknown key is an
// error. int64 takes a number or decimal text; int32 and uint32 the same within
// their range; float a number or numeric text ("NaN", "Infinity",
// "-Infinity" included); bool only true/false; string only a JSON string;
// bytes only base64 text; an enum its exact value name or a listed number. A
// nested message must be an object, a repeated field an array, a map an
// object. A later member for a field already read replaces it, and a later
// member of a one-of group wins over an earlier one.
// google.protobuf.Timestamp is read from RFC 3339 text only.
//
// Failures are FormatException "Protobuf JSON decoding failed at: root" + one
// ["key"] step per member on the way to the offending one (list positions as
// ["0"]) + ". " + the reason. The target message is replaced only when the
// whole value was read: it is never partly filled.

#include "protocol/messages/map_key_order.h"

#include <google/protobuf/message.h>
#include <nlohmann/json.hpp>

#include <string_view>

namespace mivor::proto {

// Replaces `message` by the message `value` describes. When `order` is given,
// it receives the JSON member order of every map read (see MapKeyOrder).
// Integer fields take integers and decimal text only: decode the value with
// parseJsonText, which holds every whole number in range as an integer, never
// as a double. Throws FormatException as above; then neither `message` nor
// `order` change.
void readJsonValueInto(const nlohmann::ordered_json& value, google::protobuf::Message& message,
                       MapKeyOrder* order = nullptr);

// The same for JSON text, decoded by parseJsonText in time linear in its
// length. Text that is not JSON (a raw NUL byte anywhere included) throws
// FormatException "Invalid JSON: " + the parser's explanation, cut to 200
// code points.
void readJsonTextInto(std::string_view text, google::protobuf::Message& message,
                      MapKeyOrder* order = nullptr);

// A fresh T read from JSON text. Throws FormatException as readJsonTextInto.
template <class T>
T readJson(std::string_view text, MapKeyOrder* order = nullptr) {
    T message;
    readJsonTextInto(text, message, order);
    return message;
}

// A fresh T read from a decoded JSON value. Throws FormatException.
template <class T>
T readJsonValue(const nlohmann::ordered_json& value, MapKeyOrder* order = nullptr) {
    T message;
    readJsonValueInto(value, message, order);
    return message;
}

}  // namespace mivor::proto
