#pragma once

// UUIDs travel as text and are stored as 16-byte BLOBs.

#include "database/rows/bytes.h"

#include <span>
#include <string>
#include <string_view>

namespace mivor::db {

class UuidConverter {
public:
    // The 16 bytes of a UUID text. Hyphens are dropped wherever they stand; the
    // rest must be 32 characters, else ArgumentError "Invalid UUID format: " +
    // the text as passed. Each pair must be two hexadecimal digits (either
    // case), else FormatException.
    static Bytes toBytes(std::string_view text);

    // Lower-case 8-4-4-4-12 text of 16 stored bytes; any other length throws
    // ArgumentError "UUID must be exactly 16 bytes".
    static std::string fromBytes(std::span<const std::uint8_t> bytes);
    // The same text written into `text`, reusing its storage.
    static void fromBytes(std::span<const std::uint8_t> bytes, std::string& text);
};

}  // namespace mivor::db
