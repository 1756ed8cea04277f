#pragma once

// The standard protocol-buffers binary form: the speech response arrives in
// it, and the dictionary caches keep ArticleList and GrepResponse in it.

#include <google/protobuf/message.h>

#include <string>
#include <string_view>

namespace mivor::proto {

// The binary encoding of `message` (deterministic, so equal messages give
// equal bytes). Any thread.
std::string writeBinary(const google::protobuf::Message& message);

// Replaces `message` by the message `bytes` encode. Throws FormatException
// "Cannot parse <full type name> from its binary form" when the bytes are not
// a valid encoding (truncated, bad wire type, invalid UTF-8 in a string
// field); `message` is then unchanged.
void readBinaryInto(std::string_view bytes, google::protobuf::Message& message);

// A fresh T decoded from `bytes`. Throws FormatException as readBinaryInto.
template <class T>
T readBinary(std::string_view bytes) {
    T message;
    readBinaryInto(bytes, message);
    return message;
}

}  // namespace mivor::proto
