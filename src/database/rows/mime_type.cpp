/*
 * Maps the phrase text kind to and from its stored integer code, and to a diagnostic name.
 */
#include "database/rows/mime_type.h"

#include "core/errors.h"

namespace mivor::db {

MimeType mimeTypeFromCode(std::int64_t code) {
    // Only code 0 is accepted; code 1, for example, throws "Invalid MIME type code: 1".
    if (code == mimeTypeCode(MimeType::textPlain)) {
        return MimeType::textPlain;
    }
    throw core::ArgumentError("Invalid MIME type code: " + std::to_string(code));
}

std::int64_t mimeTypeCode(MimeType type) noexcept {
    return static_cast<std::int64_t>(type);
}

std::string toString(MimeType type) {
    switch (type) {
        case MimeType::textPlain:
            return "MimeType.textPlain";
    }
    // Reached only by a value outside the listed enumerators, e.g. one cast from 5, which gives
    // "MimeType(5)".
    return "MimeType(" + std::to_string(mimeTypeCode(type)) + ")";
}

}  // namespace mivor::db
