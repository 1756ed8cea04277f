/*
 * Tests reading and writing protobuf messages in their binary wire form. readBinary builds a new
 * message from bytes, readBinaryInto fills an existing one, and writeBinary turns a message back
 * into bytes. The tests cover the audio in a speech response, an empty body, and malformed bodies,
 * which must throw a FormatException naming the message type and leave the target as it was. They
 * also check byte-exact round trips of cached dictionary messages.
 */
#include "protocol/messages/binary_codec.h"

#include "core/errors.h"
#include "protocol/messages/dict_messages.h"
#include "protocol/messages/tts.pb.h"

#include <gtest/gtest.h>

#include <string>

namespace mivor::proto {
namespace {

using tts::v1::TtsResponse;

TEST(BinaryCodecTest, SpeechResponseCarriesTheAudio) {
    // The literal is split so the hex escape ends before "abc", since an escape would otherwise
    // swallow the hex letters after it; the explicit length of 5 keeps every byte.
    const auto response =
        readBinary<TtsResponse>(std::string("\x0A\x03"
                                            "abc",
                                            5));
    EXPECT_EQ(response.audio_mp3(), "abc");
}

TEST(BinaryCodecTest, EmptyBodyIsEmptyAudio) {
    // An empty body is a valid message with nothing set; audio_mp3 has presence, so it reads as
    // absent rather than as an empty value that was sent.
    const auto response = readBinary<TtsResponse>("");
    EXPECT_FALSE(response.has_audio_mp3());
    EXPECT_EQ(response.audio_mp3(), "");
}

TEST(BinaryCodecTest, MalformedBodiesFailAndLeaveTheTargetAlone) {
    TtsResponse target;
    target.set_audio_mp3("old");
    // A length beyond the end, a lone tag, and an end-group tag.
    for (const std::string& bytes : {std::string("\x0A\x05"
                                                 "ab",
                                                 4),
                                     std::string("\x0A", 1), std::string("\x0C", 1)}) {
        try {
            // Each malformed body must throw; reaching the next line means it was parsed.
            readBinaryInto(bytes, target);
            ADD_FAILURE() << "parsed " << bytes.size() << " bytes";
        } catch (const core::FormatException& error) {
            EXPECT_STREQ(
                error.what(),
                "FormatException: Cannot parse mivor.tts.v1.TtsResponse from its binary form");
        }
    }
    // After three failed reads the old audio is still there, so a failed read leaves the target
    // unchanged.
    EXPECT_EQ(target.audio_mp3(), "old");
}

dict::v1::GrepResponse grepResponse() {
    dict::v1::GrepResponse response;
    response.set_dictionary_uuid("d");
    response.set_query("Haus");
    response.set_results_truncated(false);
    auto& article = *response.add_grep_articles();
    article.set_article_uuid("a");
    article.set_title("Haus");
    *article.add_grep_matched_lines() =
        makeGrepMatchedLine({.lineNumber = 0,
                             .lineText = "das Haus",
                             .grepMatches = {makeGrepMatch({.start = 4, .end = 8})}});
    return response;
}

TEST(BinaryCodecTest, CacheMessagesRoundTripByteExact) {
    const std::string grepBytes = writeBinary(grepResponse());
    // Writing, reading and writing again must give the same bytes, so a cache entry read back
    // stays byte for byte what was stored.
    EXPECT_EQ(writeBinary(readBinary<dict::v1::GrepResponse>(grepBytes)), grepBytes);

    dict::v1::ArticleList list;
    *list.add_articles() = makeArticle({.articleUuid = "a", .title = "t", .body = ""});
    list.mutable_articles(0)->mutable_similarity()->set_value(0.5F);
    list.mutable_articles(0)->mutable_expires_at()->set_seconds(1700000000);
    const std::string listBytes = writeBinary(list);
    const auto back = readBinary<dict::v1::ArticleList>(listBytes);
    EXPECT_EQ(writeBinary(back), listBytes);
    // The empty body was set explicitly and keeps its presence through the round trip; 0.5 is
    // exact in a float, so exact equality holds.
    EXPECT_TRUE(back.articles(0).has_body());
    EXPECT_EQ(back.articles(0).similarity().value(), 0.5F);
}

}  // namespace
}  // namespace mivor::proto
