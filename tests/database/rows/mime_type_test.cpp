/*
 * Checks that MIME type code 0 maps both ways to textPlain, and that every other code is refused
 * with an ArgumentError naming the code.
 */
#include "database/rows/mime_type.h"

#include "core/errors.h"

#include <gtest/gtest.h>

namespace mivor::db {
namespace {

TEST(MimeTypeTest, PlainTextIsCodeZeroAndNamedAfterItsValue) {
    EXPECT_EQ(mimeTypeFromCode(0), MimeType::textPlain);
    EXPECT_EQ(mimeTypeCode(MimeType::textPlain), 0);
    EXPECT_EQ(toString(MimeType::textPlain), "MimeType.textPlain");
}

TEST(MimeTypeTest, AnyOtherCodeIsRefusedWithTheCode) {
    // The codes cover just above, below and two past zero; for -1 the message must read "Invalid
    // MIME type code: -1".
    for (const std::int64_t code : {1, -1, 2}) {
        try {
            mimeTypeFromCode(code);
            FAIL() << "code " << code << " was accepted";
        } catch (const core::ArgumentError& error) {
            EXPECT_EQ(error.message(), "Invalid MIME type code: " + std::to_string(code));
        }
    }
}

}  // namespace
}  // namespace mivor::db
