/*
 * Writes a message as proto3 JSON with protobuf's default options, turning a failed status into a
 * FormatException that names the message's full type.
 */
#include "protocol/messages/json_writer.h"

#include "core/errors.h"

#include <google/protobuf/util/json_util.h>

namespace mivor::proto {

std::string writeJson(const google::protobuf::Message& message) {
    std::string text;
    // The default options give exactly the form above.
    const auto status = google::protobuf::util::MessageToJsonString(message, &text);
    // On failure `text` is discarded and protobuf's explanation goes into the exception.
    if (!status.ok()) {
        throw core::FormatException("Cannot write " + message.GetDescriptor()->full_name() +
                                    " as JSON: " + std::string(status.message()));
    }
    return text;
}

}  // namespace mivor::proto
