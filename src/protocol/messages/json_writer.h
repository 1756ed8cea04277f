#pragma once

// The proto3 JSON form written for request bodies and outbox payloads:
// compact, lowerCamel keys in field-number order, only present fields (an
// explicit 0, false or "" of an optional field is present), empty repeated
// fields left out, int64 as quoted decimal text, bytes as padded standard
// base64, enums by name, floats without a needless fraction ("NaN",
// "Infinity", "-Infinity" as text), Timestamps as RFC 3339 text.

#include <google/protobuf/message.h>

#include <string>

namespace mivor::proto {

// The JSON text of `message`. Any thread. Throws FormatException with
// protobuf's explanation when the message cannot be written (a string field
// holding invalid UTF-8, a Timestamp out of range).
std::string writeJson(const google::protobuf::Message& message);

}  // namespace mivor::proto
