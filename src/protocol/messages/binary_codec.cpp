/*
 * Converts protobuf messages to and from the standard binary form. Writing goes through a
 * deterministic coded stream into a string. Reading decodes into a fresh instance of the same type
 * and swaps it in only on success, so a failed read leaves the target as it was.
 */
#include "protocol/messages/binary_codec.h"

#include "core/errors.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <limits>
#include <memory>

namespace mivor::proto {

std::string writeBinary(const google::protobuf::Message& message) {
    std::string bytes;
    {
        // The streams sit in their own scope so the coded stream is destroyed, flushing its
        // buffered bytes into `bytes`, before the string is returned.
        google::protobuf::io::StringOutputStream stream(&bytes);
        google::protobuf::io::CodedOutputStream coded(&stream);
        coded.SetSerializationDeterministic(true);
        message.SerializeToCodedStream(&coded);
    }
    return bytes;
}

void readBinaryInto(std::string_view bytes, google::protobuf::Message& message) {
    const std::unique_ptr<google::protobuf::Message> fresh(message.New());
    // ParseFromArray takes an int length, so input longer than INT_MAX is refused before the cast
    // instead of being truncated.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        !fresh->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
        throw core::FormatException("Cannot parse " + message.GetDescriptor()->full_name() +
                                    " from its binary form");
    }
    message.GetReflection()->Swap(&message, fresh.get());
}

}  // namespace mivor::proto
