/*
 * Tests UUID generation, parsing and formatting, plus the secure random source. Version 7 UUIDs
 * are built from a clock or an explicit microsecond instant, and the tests read the 48-bit
 * millisecond field back out of the text. Version 4 UUIDs are checked for layout and uniqueness.
 * parseUuid accepts lower-case, upper-case and hyphen-free text, and formatUuid writes lower case
 * with hyphens, so parsing then formatting normalizes the spelling.
 */
#include "core/uuid.h"

#include "core/errors.h"
#include "core/secure_random.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace mivor::core {
namespace {

// Checks the 8-4-4-4-12 lower-case layout, version nibble and RFC variant.
void expectWellFormed(const std::string& uuid, char version) {
    // 32 hex digits plus 4 hyphens.
    ASSERT_EQ(uuid.size(), 36u) << uuid;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            ASSERT_EQ(uuid[i], '-') << uuid;
        } else {
            ASSERT_TRUE((uuid[i] >= '0' && uuid[i] <= '9') || (uuid[i] >= 'a' && uuid[i] <= 'f'))
                << uuid;
        }
    }
    // Index 14 is the first digit of the third group, which holds the version nibble.
    EXPECT_EQ(uuid[14], version) << uuid;
    // Index 19 starts the fourth group; its top two bits must be 10, so the digit is one of 8, 9,
    // a or b.
    EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
}

// Joins the first two groups (8 and 4 hex digits) into the 48-bit millisecond prefix; for example
// "00000000" + "0001" reads as 1.
std::int64_t timeField(const std::string& uuid) {
    return std::stoll(uuid.substr(0, 8) + uuid.substr(9, 4), nullptr, 16);
}

TEST(UuidV7Test, CarriesTheClocksMilliseconds) {
    const test::FakeClock clock(1'714'000'000'123'456);
    const std::string uuid = uuidV7(clock);
    expectWellFormed(uuid, '7');
    // The clock reads 1'714'000'000'123'456 microseconds; dividing by 1000 drops the 456 and
    // leaves 1'714'000'000'123 ms.
    EXPECT_EQ(timeField(uuid), 1'714'000'000'123);
}

TEST(UuidV7Test, FloorsTheInstantToMilliseconds) {
    // 1'999 microseconds is 1.999 ms, floored to 1, so the prefix is 00000000-0001 followed by the
    // version digit 7.
    EXPECT_EQ(timeField(uuidV7At(1'999)), 1);
    EXPECT_EQ(uuidV7At(1'999).substr(0, 15), "00000000-0001-7");
    EXPECT_EQ(timeField(uuidV7At(0)), 0);
    const std::int64_t largestMillis = (std::int64_t{1} << 48) - 1;
    // 2^48 - 1 ms is the largest value the 48-bit field holds. Adding 999 microseconds still
    // floors to it, so every prefix digit is f.
    EXPECT_EQ(uuidV7At(largestMillis * 1000 + 999).substr(0, 13), "ffffffff-ffff");
}

TEST(UuidV7Test, RefusesTimesTheFieldCannotHold) {
    EXPECT_THROW(uuidV7At(-1), ArgumentError);
    // Both a negative instant and the first millisecond past 2^48 - 1 raise ArgumentError instead
    // of wrapping around.
    EXPECT_THROW(uuidV7At((std::int64_t{1} << 48) * 1000), ArgumentError);
}

TEST(UuidV7Test, SortsAsTextInTheOrderOfItsMilliseconds) {
    // Crossing byte and digit boundaries, several UUIDs per millisecond.
    const std::vector<std::int64_t> millis = {1, 2, 15, 16, 255, 256, 65'535, 65'536,
                                              1'714'000'000'000, 1'714'000'000'001};
    // Starts empty, which sorts below any UUID, so the first group passes trivially.
    std::string largestOfPrevious;
    for (const std::int64_t ms : millis) {
        std::vector<std::string> group;
        for (int i = 0; i < 3; ++i) {
            group.push_back(uuidV7At(ms * 1000 + 500));
        }
        // Order within one millisecond is not asserted. Every UUID of a later millisecond must
        // sort above every one from an earlier millisecond. Fixed-width lower-case hex keeps text
        // order equal to numeric order across the 15/16, 255/256 and 65'535/65'536 steps.
        const auto [smallest, largest] = std::minmax_element(group.begin(), group.end());
        EXPECT_LT(largestOfPrevious, *smallest) << ms;
        largestOfPrevious = *largest;
    }
}

TEST(UuidV4Test, IsRandomAndWellFormed) {
    std::unordered_set<std::string> seen;
    constexpr int kCount = 100'000;
    for (int i = 0; i < kCount; ++i) {
        const std::string uuid = uuidV4();
        // Layout is checked on the first 100 UUIDs only, but all 100'000 go into the set.
        if (i < 100) {
            expectWellFormed(uuid, '4');
        }
        seen.insert(uuid);
    }
    // Equal sizes mean no two of the 100'000 UUIDs were the same.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kCount));
}

TEST(SecureRandomTest, FillsLargeBuffersCompletely) {
    // Far more than a single getrandom call promises to return.
    const std::vector<std::uint8_t> bytes = secureRandomBytes(40 * 1024 * 1024);
    ASSERT_EQ(bytes.size(), 40u * 1024 * 1024);
    std::size_t zeros = 0;
    // Only the last 1024 bytes are scanned, since a fill that ended early would show there. Random
    // bytes give about 1024 / 256 = 4 zeros, so the limit of 32 leaves a wide margin.
    for (std::size_t i = bytes.size() - 1024; i < bytes.size(); ++i) {
        zeros += bytes[i] == 0 ? 1 : 0;
    }
    EXPECT_LT(zeros, 32u);  // about 4 expected if the tail was written
    // A request for zero bytes returns an empty vector rather than failing.
    EXPECT_TRUE(secureRandomBytes(0).empty());
}

struct ParseCase {
    const char* name;
    const char* text;
    friend void PrintTo(const ParseCase& row, std::ostream* os) { *os << row.name; }
};

class UuidParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(UuidParseTest, ReadsTheSameBytesAndWritesLowerCase) {
    // All three spellings must decode to the same 16 bytes, spot-checked at the first and last
    // byte.
    const UuidBytes bytes = parseUuid(GetParam().text);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[15], 0xef);
    // The output is lower case with hyphens whatever form was parsed.
    EXPECT_EQ(formatUuid(bytes), "0189abcd-ef01-7abc-8def-0123456789ef");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, UuidParseTest,
    testing::Values(ParseCase{"lowerCase", "0189abcd-ef01-7abc-8def-0123456789ef"},
                    ParseCase{"upperCase", "0189ABCD-EF01-7ABC-8DEF-0123456789EF"},
                    ParseCase{"withoutHyphens", "0189abcdef017abc8def0123456789ef"}),
    [](const testing::TestParamInfo<ParseCase>& row) { return std::string(row.param.name); });

struct BadUuidCase {
    const char* name;
    const char* text;
    const char* failure;
    friend void PrintTo(const BadUuidCase& row, std::ostream* os) { *os << row.name; }
};

class UuidParseFailureTest : public testing::TestWithParam<BadUuidCase> {};

TEST_P(UuidParseFailureTest, FailsWithAFormatException) {
    try {
        parseUuid(GetParam().text);
        FAIL() << "parsed";
    } catch (const FormatException& error) {
        // Length errors quote the whole input. Hex errors quote the offending two-character pair
        // and then the input.
        EXPECT_STREQ(error.what(), GetParam().failure);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rejected, UuidParseFailureTest,
    testing::Values(
        BadUuidCase{"tooShort", "abc", "FormatException: Invalid UUID format: abc"},
        BadUuidCase{"tooLong", "0189abcd-ef01-7abc-8def-0123456789ef0",
                    "FormatException: Invalid UUID format: 0189abcd-ef01-7abc-8def-0123456789ef0"},
        BadUuidCase{"empty", "", "FormatException: Invalid UUID format: "},
        BadUuidCase{"notHex", "0189abcd-ef01-7abc-8def-0123456789eg",
                    "FormatException: Invalid hexadecimal byte \"eg\" in UUID: "
                    "0189abcd-ef01-7abc-8def-0123456789eg"},
        // A sign or blank would pass a lenient integer parser.
        BadUuidCase{"signedPair", "+189abcd-ef01-7abc-8def-0123456789ef",
                    "FormatException: Invalid hexadecimal byte \"+1\" in UUID: "
                    "+189abcd-ef01-7abc-8def-0123456789ef"}),
    [](const testing::TestParamInfo<BadUuidCase>& row) { return std::string(row.param.name); });

TEST(UuidFormatTest, RefusesBytesOfAnyOtherLength) {
    // The vector overload accepts any length at compile time, so the 16-byte rule is checked when
    // it runs.
    const std::vector<std::uint8_t> fifteen(15, 0xAB);
    const std::vector<std::uint8_t> sixteen(16, 0xAB);
    EXPECT_EQ(formatUuid(sixteen), "abababab-abab-abab-abab-abababababab");
    try {
        formatUuid(fifteen);
        FAIL() << "formatted";
    } catch (const FormatException& error) {
        // message() holds the bare text, without the "FormatException: " prefix that what()
        // carries in the tests above.
        EXPECT_EQ(error.message(), "UUID must be exactly 16 bytes");
    }
}

}  // namespace
}  // namespace mivor::core
