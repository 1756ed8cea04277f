#pragma once

// The kind of a phrase text. Only plain text exists; it is stored as code 0.

#include <cstdint>
#include <string>

namespace mivor::db {

enum class MimeType : std::int64_t {
    textPlain = 0,
};

// The kind stored under `code`. Throws ArgumentError
// "Invalid MIME type code: " + code for any code but 0.
MimeType mimeTypeFromCode(std::int64_t code);

// The stored code of a kind.
std::int64_t mimeTypeCode(MimeType type) noexcept;

// "MimeType." followed by the value's name, e.g. "MimeType.textPlain".
std::string toString(MimeType type);

}  // namespace mivor::db
