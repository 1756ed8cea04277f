/*
 * Tests the login helpers with table-driven cases: PKCE verifier and challenge generation, JWT
 * payload parsing and its failure texts, the expiry check against a fake clock, and the randomised
 * early-refresh decision. Each row's name becomes its test name, and tokens are built from a JSON
 * payload by tokenWithPayload.
 */
#include "protocol/login_helpers.h"

#include "core/crypto.h"
#include "core/errors.h"
#include "support/fake_clock.h"
#include "support/fixed_randomness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace mivor::protocol {
namespace {

using testing::StartsWith;

// The clocks count microseconds, so this is one second in their unit.
constexpr std::int64_t kSecond = 1'000'000;

// A token as the service makes one: header, payload and signature parts.
std::string tokenWithPayload(const std::string& payloadJson) {
    // The header and payload are encoded without padding, and the signature is a fixed string.
    // Rows below show that only the middle part is parsed.
    return core::base64UrlEncode(std::string_view(R"({"alg":"HS256","typ":"JWT"})")) + "." +
           core::base64UrlEncode(payloadJson) + ".c2lnbmF0dXJl";
}

// Issued at 0 with expiry at 3600, a one-hour token used by the expiry and refresh rows.
const std::string kHourToken = tokenWithPayload(R"({"sub":"u1","iat":0,"exp":3600})");

// True when every character is in the base64url alphabet, so there is no '=', '+' or '/'. An empty
// string also passes.
bool isUnpaddedBase64Url(const std::string& text) {
    return text.find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
           std::string::npos;
}

TEST(PkceTest, ChallengeIsTheS256OfTheVerifierAsRfc7636ComputesIt) {
    // RFC 7636, appendix B.
    EXPECT_EQ(pkceS256Challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(PkceTest, GeneratedPairsAreFreshAndWellFormed) {
    std::set<std::string> verifiers;
    for (int i = 0; i < 20; ++i) {
        const PkceChallenge pair = generatePkceChallenge();
        // Unpadded base64url of 32 bytes is 43 characters, since 32 × 4 / 3 rounds up to 43.
        ASSERT_EQ(pair.codeVerifier.size(), 43u);
        ASSERT_EQ(pair.codeChallenge.size(), 43u);
        ASSERT_TRUE(isUnpaddedBase64Url(pair.codeVerifier)) << pair.codeVerifier;
        ASSERT_TRUE(isUnpaddedBase64Url(pair.codeChallenge)) << pair.codeChallenge;
        EXPECT_EQ(pair.codeChallenge, pkceS256Challenge(pair.codeVerifier));
        EXPECT_EQ(pair.codeChallengeMethod, "S256");
        verifiers.insert(pair.codeVerifier);
    }
    // Twenty distinct verifiers out of twenty draws shows that no pair repeats.
    EXPECT_EQ(verifiers.size(), 20u);
}

// PrintTo prints only the name, so a failing row is reported by its label.
struct ParsedRow {
    const char* name;
    std::string token;
    std::int64_t iat;
    std::int64_t exp;
    friend void PrintTo(const ParsedRow& row, std::ostream* os) { *os << row.name; }
};

class ParseJwtPayloadTest : public testing::TestWithParam<ParsedRow> {};

TEST_P(ParseJwtPayloadTest, ReadsBothClaimsFromThePayloadOnly) {
    const JwtPayload payload = parseJwtPayload(GetParam().token);
    EXPECT_EQ(payload.iat, GetParam().iat);
    EXPECT_EQ(payload.exp, GetParam().exp);
}

// The name lambda turns each row's name into its test name, so names must be unique identifiers.
// In the rows, 1.9 truncates to 1 and -2.7 to -2. A padded payload is accepted. A header that is
// not base64, and an empty signature, do not stop parsing.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ParseJwtPayloadTest,
    testing::Values(
        ParsedRow{"Integers", kHourToken, 0, 3600},
        ParsedRow{"LargeTimes", tokenWithPayload(R"({"iat":1746273600,"exp":1746277200})"),
                  1746273600, 1746277200},
        ParsedRow{"FractionsTruncatedTowardsZero", tokenWithPayload(R"({"iat":1.9,"exp":-2.7})"), 1,
                  -2},
        ParsedRow{
            "PaddedPayload",
            "h." + core::base64UrlEncode(std::string_view(R"({"iat":1,"exp":22})"), true) + ".s", 1,
            22},
        ParsedRow{
            "HeaderAndSignatureNotExamined",
            "not base64!." + core::base64UrlEncode(std::string_view(R"({"iat":5,"exp":6})")) + ".",
            5, 6}),
    [](const testing::TestParamInfo<ParsedRow>& row) { return row.param.name; });

struct FailureRow {
    const char* name;
    std::string token;
    std::string text;
    // The text is only the start of the failure (an inner library's words follow).
    bool prefix = false;
    friend void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }
};

class ParseJwtPayloadFailureTest : public testing::TestWithParam<FailureRow> {};

// A prefix row matches only the start of what(), because an inner parser's words follow it. The
// other rows must match exactly.
TEST_P(ParseJwtPayloadFailureTest, FailsWithAFormatFailureThatSaysWhy) {
    try {
        parseJwtPayload(GetParam().token);
        FAIL() << "parsed";
    } catch (const core::FormatException& failure) {
        if (GetParam().prefix) {
            EXPECT_THAT(failure.what(), StartsWith(GetParam().text));
        } else {
            EXPECT_EQ(failure.what(), GetParam().text);
        }
    }
}

// An empty token splits into 1 part. "e30*" holds a character outside the alphabet, and "e30xx"
// has length 5, which leaves 1 mod 4, a length no encoder makes. The 0xFF byte sits at index 2,
// after '{' and '"'. An empty payload fails as JSON. In the "PresenceBeforeType" row, iat is text,
// yet the missing exp is reported, so both claims are checked for presence before their types.
// 9223372036854775808 is one above the int64 maximum.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ParseJwtPayloadFailureTest,
    testing::Values(
        FailureRow{"Empty", "", "FormatException: Invalid JWT: expected 3 parts, got 1"},
        FailureRow{"TwoParts", "a.b", "FormatException: Invalid JWT: expected 3 parts, got 2"},
        FailureRow{"FourParts", kHourToken + ".x",
                   "FormatException: Invalid JWT: expected 3 parts, got 4"},
        FailureRow{"PayloadNotBase64", "h.e30*.s",
                   "FormatException: Invalid JWT payload base64: FormatException: ", true},
        FailureRow{"PayloadLengthNoEncoderMakes", "h.e30xx.s",
                   "FormatException: Invalid JWT payload base64: FormatException: ", true},
        FailureRow{"PayloadNotUtf8",
                   "h." + core::base64UrlEncode(std::string_view("{\"\xFF\":1}")) + ".s",
                   "FormatException: Invalid JWT payload base64: FormatException: Invalid UTF-8 at "
                   "byte 2"},
        FailureRow{"PayloadNotJson", tokenWithPayload("iat=0"),
                   "FormatException: Invalid JWT payload JSON: FormatException: ", true},
        FailureRow{"EmptyPayload", "h..s",
                   "FormatException: Invalid JWT payload JSON: FormatException: ", true},
        FailureRow{"PayloadIsAnArray", tokenWithPayload("[0,3600]"),
                   "FormatException: Invalid JWT payload JSON: FormatException: JWT payload is not "
                   "a JSON object"},
        FailureRow{"MissingIat", tokenWithPayload(R"({"exp":3600})"),
                   "FormatException: JWT payload missing required claim: iat"},
        FailureRow{"MissingExp", tokenWithPayload(R"({"iat":0})"),
                   "FormatException: JWT payload missing required claim: exp"},
        FailureRow{"PresenceBeforeType", tokenWithPayload(R"({"iat":"0"})"),
                   "FormatException: JWT payload missing required claim: exp"},
        FailureRow{"IatIsText", tokenWithPayload(R"({"iat":"0","exp":3600})"),
                   "FormatException: JWT payload claim iat is not a number"},
        FailureRow{"ExpIsNull", tokenWithPayload(R"({"iat":0,"exp":null})"),
                   "FormatException: JWT payload claim exp is not a number"},
        FailureRow{"ExpAboveInt64", tokenWithPayload(R"({"iat":0,"exp":9223372036854775808})"),
                   "FormatException: JWT payload claim exp is out of range"},
        FailureRow{"ExpHugeFraction", tokenWithPayload(R"({"iat":0,"exp":1e300})"),
                   "FormatException: JWT payload claim exp is out of range"}),
    [](const testing::TestParamInfo<FailureRow>& row) { return row.param.name; });

struct ExpiryRow {
    const char* name;
    std::optional<std::string> token;
    std::int64_t nowMicros;
    bool expired;
    friend void PrintTo(const ExpiryRow& row, std::ostream* os) { *os << row.name; }
};

class TokenExpiryTest : public testing::TestWithParam<ExpiryRow> {};

// An absent or unreadable token counts as expired. For kHourToken, 3600 × kSecond − 1 is still
// second 3599 and not expired, while 3600 × kSecond is. In the epoch row, −0.5 s floors to −1,
// which is before exp 0.
TEST_P(TokenExpiryTest, ExpiredFromTheExpirySecondOnAndWhenUnreadable) {
    const test::FakeClock clock(GetParam().nowMicros);
    EXPECT_EQ(isTokenExpiredOrMissing(GetParam().token, clock), GetParam().expired);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, TokenExpiryTest,
    testing::Values(ExpiryRow{"Absent", std::nullopt, 0, true},
                    ExpiryRow{"PayloadNotBase64", "h.e30*.s", 0, true},
                    ExpiryRow{"MissingIat", tokenWithPayload(R"({"exp":3600})"), 0, true},
                    ExpiryRow{"JustIssued", kHourToken, 0, false},
                    ExpiryRow{"LastMicrosecondBeforeExpiry", kHourToken, 3600 * kSecond - 1, false},
                    ExpiryRow{"ExpirySecond", kHourToken, 3600 * kSecond, true},
                    ExpiryRow{"AfterExpiry", kHourToken, 3601 * kSecond, true},
                    // Rounded down, not towards zero: -0.5 s is second -1.
                    ExpiryRow{"BeforeTheEpoch", tokenWithPayload(R"({"iat":-10,"exp":0})"),
                              -kSecond / 2, false}),
    [](const testing::TestParamInfo<ExpiryRow>& row) { return row.param.name; });

struct PreemptiveRefreshRow {
    const char* name;
    std::string token;
    std::int64_t nowSeconds;
    double draw;
    bool refresh;
    // The number of random draws the decision must take. Zero means it was decided before drawing.
    int draws;
    friend void PrintTo(const PreemptiveRefreshRow& row, std::ostream* os) { *os << row.name; }
};

class EarlyRefreshTest : public testing::TestWithParam<PreemptiveRefreshRow> {};

// A one-hour token: the threshold lies between 1724.4 s and 1875.6 s left.
TEST_P(EarlyRefreshTest, RefreshesOnceAboutHalfTheLifetimeIsLeft) {
    // At 1800 s elapsed, 1800 s are left. A draw of 0.6 refreshes and 0.4 does not. The middle
    // draw 0.5 does not refresh, because an equal value is not below the threshold.
    const test::FakeClock clock(GetParam().nowSeconds * kSecond);
    test::FixedRandomness randomness(GetParam().draw);

    EXPECT_EQ(shouldPreemptivelyRefresh(GetParam().token, clock, randomness), GetParam().refresh);
    EXPECT_EQ(randomness.draws(), GetParam().draws);
}

// With 1900 s elapsed, 1700 s are left, below every threshold, so any draw refreshes. With 1700 s
// elapsed, 1900 s are left, above every threshold, so none does. Expired, unreadable and iat-less
// tokens return false without drawing. Claims at the int64 extremes still draw once and give false
// without overflowing.
INSTANTIATE_TEST_SUITE_P(
    Tokens, EarlyRefreshTest,
    testing::Values(
        PreemptiveRefreshRow{"HalfLeftHighDraw", kHourToken, 1800, 0.6, true, 1},
        PreemptiveRefreshRow{"HalfLeftLowDraw", kHourToken, 1800, 0.4, false, 1},
        PreemptiveRefreshRow{"HalfLeftMiddleDrawIsNotBelow", kHourToken, 1800, 0.5, false, 1},
        PreemptiveRefreshRow{"BelowTheLowestThreshold", kHourToken, 1900, 0.0, true, 1},
        PreemptiveRefreshRow{"BelowTheLowestThresholdHighDraw", kHourToken, 1900, 0.999, true, 1},
        PreemptiveRefreshRow{"AboveTheHighestThreshold", kHourToken, 1700, 0.999, false, 1},
        PreemptiveRefreshRow{"AboveTheHighestThresholdLowDraw", kHourToken, 1700, 0.0, false, 1},
        PreemptiveRefreshRow{"ExpiredIsTheOtherRulesBusiness", kHourToken, 3600, 0.999, false, 0},
        PreemptiveRefreshRow{"LongExpired", kHourToken, 99999, 0.999, false, 0},
        PreemptiveRefreshRow{"Unreadable", "h.e30*.s", 1800, 0.999, false, 0},
        PreemptiveRefreshRow{"MissingIat", tokenWithPayload(R"({"exp":3600})"), 1800, 0.999, false, 0},
        PreemptiveRefreshRow{
            "ExtremeClaimsDoNotOverflow",
            tokenWithPayload(R"({"iat":-9223372036854775808,"exp":9223372036854775807})"), 0, 0.0,
            false, 1}),
    [](const testing::TestParamInfo<PreemptiveRefreshRow>& row) { return row.param.name; });

}  // namespace
}  // namespace mivor::protocol
