/*
 * Checks decodeResponseBodyText, which turns raw response bytes into UTF-8 text using the charset
 * from an optional Content-Type value, throwing core::FormatException with a byte offset on
 * invalid UTF-8. The rows show that a JSON media type without a charset means UTF-8. Any other
 * type, or no header, means Latin-1. Case and surrounding space are ignored, and a quoted or later
 * charset parameter is honoured. An unknown charset, or one carrying converter options, falls back
 * to Latin-1.
 */
#include "protocol/messages/response_body_text.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace mivor::proto {
namespace {

struct BodyCase {
    const char* name;
    std::string body;
    std::optional<std::string> contentType;
    std::string expected;  // the text, or the failure text
};

// Rows print as their names in test listings and failures.
void PrintTo(const BodyCase& row, std::ostream* out) {
    *out << row.name;
}

class ResponseBodyTextTest : public testing::TestWithParam<BodyCase> {};

// A thrown FormatException's text becomes the result, so success and failure rows are compared the
// same way.
TEST_P(ResponseBodyTextTest, DecodesByContentType) {
    const BodyCase& row = GetParam();
    std::string result;
    try {
        result = decodeResponseBodyText(row.body, row.contentType);
    } catch (const core::FormatException& error) {
        result = error.what();
    }
    EXPECT_EQ(result, row.expected);
}

// Two bytes. Read as Latin-1, each is its own character needing two UTF-8 bytes, which gives the
// four-byte expected text in the Latin-1 rows.
const std::string kEAcute = "\xC3\xA9";

// Failure offsets point at the first byte of the bad sequence: byte 2 for "ok\xFF", and byte 0 for
// the surrogate and overlong forms. The message spells the charset as declared, "utf-8", and as
// "UTF-8" when it is only implied.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResponseBodyTextTest,
    testing::Values(
        BodyCase{"JsonWithoutCharsetIsUtf8", kEAcute, "application/json", kEAcute},
        BodyCase{"JsonMediaTypeIgnoresCase", kEAcute, " Application/JSON ", kEAcute},
        BodyCase{"PlainTextWithoutCharsetIsLatin1", kEAcute, "text/plain", "\xC3\x83\xC2\xA9"},
        BodyCase{"NoContentTypeIsLatin1", kEAcute, std::nullopt, "\xC3\x83\xC2\xA9"},
        BodyCase{"DeclaredUtf8OnPlainText", kEAcute, "text/plain; charset=\"UTF-8\"", kEAcute},
        BodyCase{"DeclaredCharsetAmongParameters", "\xA4", "text/html; q=1; Charset=ISO-8859-15",
                 "\xE2\x82\xAC"},
        BodyCase{"DeclaredWindowsCodePage", "\x80", "application/json; charset=windows-1252",
                 "\xE2\x82\xAC"},
        BodyCase{"UnknownCharsetIsLatin1", "\xA4", "application/json; charset=x-no-such",
                 "\xC2\xA4"},
        BodyCase{"ConverterOptionsAreNoCharset", "\xFF", "application/json; charset=utf-8//IGNORE",
                 "\xC3\xBF"},
        BodyCase{"EmptyBody", "", "application/json", ""},
        BodyCase{"InvalidUtf8Fails", "ok\xFF", "application/json",
                 "FormatException: Invalid UTF-8 text in response body at byte 2"},
        BodyCase{"SurrogateFails", "\xED\xA0\x80", "application/json",
                 "FormatException: Invalid UTF-8 text in response body at byte 0"},
        BodyCase{"OverlongFails", "\xC0\xAF", "application/json",
                 "FormatException: Invalid UTF-8 text in response body at byte 0"},
        BodyCase{"TruncatedAtEndFails", "a\xC3", "application/json; charset=utf-8",
                 "FormatException: Invalid utf-8 text in response body at byte 1"}),
    [](const testing::TestParamInfo<BodyCase>& row) { return std::string(row.param.name); });

// Each of the 100000 Latin-1 bytes 0xE9 becomes two UTF-8 bytes, so exactly 200000 bytes show that
// no part of the body was dropped.
TEST(ResponseBodyTextLargeTest, LongBodyIsConvertedWhole) {
    std::string body;
    for (int i = 0; i < 100000; ++i) {
        body += "\xE9";
    }
    const std::string text = decodeResponseBodyText(body, "text/plain; charset=latin1");
    EXPECT_EQ(text.size(), 200000u);
    EXPECT_EQ(text.substr(0, 4), "\xC3\xA9\xC3\xA9");
}

}  // namespace
}  // namespace mivor::proto
