#include "core/crypto.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mivor::core {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(Sha256Test, MatchesTheStandardVectors) {
    EXPECT_EQ(sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex(std::string(1'000'000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    const Sha256Digest raw = sha256(bytesOf("abc"));
    EXPECT_EQ(raw[0], 0xba);
    EXPECT_EQ(raw[31], 0xad);
}

TEST(Sha256Test, GivesThePkceChallengeOfTheRfcVerifier) {
    const Sha256Digest digest = sha256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    EXPECT_EQ(base64UrlEncode(digest), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

struct Base64Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* standard;
    const char* url;
    const char* urlPadded;
    friend void PrintTo(const Base64Case& row, std::ostream* os) { *os << row.name; }
};

class Base64Test : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64Test, EncodesAndDecodesBothAlphabets) {
    const Base64Case& row = GetParam();
    EXPECT_EQ(base64Encode(row.bytes), row.standard);
    EXPECT_EQ(base64UrlEncode(row.bytes), row.url);
    EXPECT_EQ(base64UrlEncode(row.bytes, /*padded=*/true), row.urlPadded);
    EXPECT_EQ(base64Decode(row.standard), row.bytes);
    EXPECT_EQ(base64UrlDecode(row.url), row.bytes);
    EXPECT_EQ(base64UrlDecode(row.urlPadded), row.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Base64Test,
    testing::Values(Base64Case{"empty", {}, "", "", ""},
                    Base64Case{"f", bytesOf("f"), "Zg==", "Zg", "Zg=="},
                    Base64Case{"fo", bytesOf("fo"), "Zm8=", "Zm8", "Zm8="},
                    Base64Case{"foo", bytesOf("foo"), "Zm9v", "Zm9v", "Zm9v"},
                    Base64Case{"foob", bytesOf("foob"), "Zm9vYg==", "Zm9vYg", "Zm9vYg=="},
                    Base64Case{"fooba", bytesOf("fooba"), "Zm9vYmE=", "Zm9vYmE", "Zm9vYmE="},
                    Base64Case{"foobar", bytesOf("foobar"), "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy"},
                    Base64Case{"alphabetsDiffer", {0xfb, 0xff, 0xbf}, "+/+/", "-_-_", "-_-_"}),
    [](const testing::TestParamInfo<Base64Case>& row) { return std::string(row.param.name); });

TEST(Base64Test, StandardDecoderTakesUnpaddedText) {
    EXPECT_EQ(base64Decode("Zm8"), bytesOf("fo"));
}

TEST(Base64Test, RoundTripsEveryLengthAndByte) {
    std::vector<std::uint8_t> data;
    for (int length = 0; length < 300; ++length) {
        ASSERT_EQ(base64Decode(base64Encode(data)), data);
        ASSERT_EQ(base64UrlDecode(base64UrlEncode(data)), data);
        ASSERT_EQ(base64UrlDecode(base64UrlEncode(data, true)), data);
        data.push_back(static_cast<std::uint8_t>(length * 7 + 3));
    }
}

struct BadBase64Case {
    const char* name;
    const char* text;
    bool url;
    friend void PrintTo(const BadBase64Case& row, std::ostream* os) { *os << row.name; }
};

class Base64RejectTest : public testing::TestWithParam<BadBase64Case> {};

TEST_P(Base64RejectTest, FailsWithAFormatException) {
    const BadBase64Case& row = GetParam();
    if (row.url) {
        EXPECT_THROW(base64UrlDecode(row.text), FormatException);
    } else {
        EXPECT_THROW(base64Decode(row.text), FormatException);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rejected, Base64RejectTest,
    testing::Values(BadBase64Case{"foreignCharacter", "Zm9v!", false},
                    BadBase64Case{"foreignCharacterUrl", "Zm9v!", true},
                    BadBase64Case{"urlCharactersInStandard", "-_-_", false},
                    BadBase64Case{"standardCharactersInUrl", "+/+/", true},
                    BadBase64Case{"oneCharacterLeftOver", "Zm9vY", false},
                    BadBase64Case{"singleCharacter", "Z", true},
                    BadBase64Case{"partialPadding", "Zg=", false},
                    BadBase64Case{"tooMuchPadding", "Zg===", false},
                    BadBase64Case{"onlyPadding", "====", true},
                    BadBase64Case{"paddingInside", "Zm=v", false},
                    BadBase64Case{"paddingAfterFullGroup", "Zm9v====", false},
                    BadBase64Case{"leadingBlank", " Zm8=", false},
                    BadBase64Case{"trailingNewline", "Zm8=\n", true}),
    [](const testing::TestParamInfo<BadBase64Case>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::core
