/*
 * Checks that UuidConverter turns UUID text into 16 stored bytes and back again. toBytes accepts
 * hyphens anywhere and either letter case. It rejects text of the wrong length with an
 * ArgumentError that quotes the input, and rejects non-hex pairs with a FormatException. fromBytes
 * always writes lowercase 8-4-4-4-12 text and refuses byte vectors that are not 16 long.
 */
#include "database/uuid_converter.h"

#include "core/errors.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace mivor::db {
namespace {

// The bytes that every spelling in the first test must produce.
const Bytes kExpected = {0x01, 0x89, 0x0a, 0x5d, 0xac, 0x96, 0x77, 0x4b,
                         0xbc, 0xce, 0xb3, 0x02, 0x09, 0x9a, 0x80, 0x57};

TEST(UuidConverterTest, AnySpellingStoresTheSameBytesAndReadsBackCanonical) {
    for (const char* text :
         {"01890a5d-ac96-774b-bcce-b302099a8057", "01890A5DAC96774BBCCEB302099A8057",
          "01890a5dac96774bbcceb302099a8057", "-01890a5d-ac96774b-bcce-b302099a8057--"}) {
        // The last spelling shows that hyphens are dropped wherever they stand, even leading,
        // doubled or trailing, before the 32 hex digits are read.
        EXPECT_EQ(UuidConverter::toBytes(text), kExpected) << text;
    }
    EXPECT_EQ(UuidConverter::fromBytes(kExpected), "01890a5d-ac96-774b-bcce-b302099a8057");
}

TEST(UuidConverterTest, EveryByteValueReadsBackInEveryPosition) {
    for (std::size_t position = 0; position < 16; ++position) {
        for (int value = 0; value < 256; ++value) {
            Bytes bytes(16, 0x00);
            bytes[position] = static_cast<std::uint8_t>(value);
            const std::string text = UuidConverter::fromBytes(bytes);
            ASSERT_EQ(text.size(), 36U);
            for (const std::size_t hyphen : {8U, 13U, 18U, 23U}) {
                ASSERT_EQ(text[hyphen], '-') << text;
            }
            const std::string digits = fmt::format("{:02x}", value);
            // Start of the byte's two digits: two per earlier byte plus one per hyphen before it.
            // Byte 4 starts at 8 + 1 = 9, just past the first hyphen, and byte 15 at 30 + 4 = 34,
            // the last two characters.
            const std::size_t at = 2 * position + (position >= 4) + (position >= 6) +
                                   (position >= 8) + (position >= 10);
            ASSERT_EQ(text.substr(at, 2), digits) << text;
            // The text just produced must read back to the same vector with its single set byte.
            ASSERT_EQ(UuidConverter::toBytes(text), bytes) << text;
        }
    }
}

TEST(UuidConverterTest, WrongLengthNamesTheTextAsPassed) {
    // Short, empty, and one hex digit too few or too many; the message must repeat each exactly as
    // passed.
    for (const std::string text : {"abc", "", "01890a5d-ac96-774b-bcce-b302099a805",
                                   "01890a5d-ac96-774b-bcce-b302099a80577"}) {
        try {
            UuidConverter::toBytes(text);
            FAIL() << text;
        } catch (const core::ArgumentError& error) {
            EXPECT_EQ(error.message(), "Invalid UUID format: " + text);
        }
    }
}

// Each text is 32 characters long, so the length check passes and only the pair check can reject
// it.
TEST(UuidConverterTest, EveryPairMustBeStrictlyHexadecimal) {
    // A lenient number parser would take "+f", " f" or "0x"-style pairs.
    for (const char* text :
         {"+f890a5dac96774bbcceb302099a8057", "01890a5dac96774bbcceb302099a80 7",
          "01890a5dac96774bbcceb302099a80g7", "0x890a5dac96774bbcceb302099a8057"}) {
        EXPECT_THROW(UuidConverter::toBytes(text), core::FormatException) << text;
    }
}

TEST(UuidConverterTest, StoredValueMustBeSixteenBytes) {
    // Sizes 0, 15 and 17 sit on both sides of the one accepted size.
    for (const std::size_t size : {0U, 15U, 17U}) {
        const Bytes bytes(size, 0x11);
        try {
            UuidConverter::fromBytes(bytes);
            FAIL() << size;
        } catch (const core::ArgumentError& error) {
            EXPECT_EQ(error.message(), "UUID must be exactly 16 bytes");
        }
    }
}

}  // namespace
}  // namespace mivor::db
