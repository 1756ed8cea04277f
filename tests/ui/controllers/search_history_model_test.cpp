/*
 * Checks the JSON readers and writers of the search history model, the mapping from stable ids to
 * SearchSourceKey, and the result signature chosen for each source. Valid documents must read back
 * and be written again byte for byte. Each malformed document in a parameterised table must read
 * as nothing and leave exactly one warning whose start names the first problem, as captured by
 * LogSink. Writing a non-finite number throws instead of producing text.
 */
#include "ui/controllers/search_history_model.h"

#include "core/app_logger.h"
#include "core/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// Warnings of the given logger, as the readers wrote them.
class LogSink {
public:
    // Every record is kept, whatever its logger or level. messages then filters by logger name and
    // warning level, so a reader's lower-level output does not count toward the one-warning rule.
    LogSink()
        : m_hook([this](const core::LogRecord& record) {
              std::lock_guard lock(m_mutex);
              m_records.push_back(record);
          }) {}

    std::vector<std::string> messages(const std::string& logger) const {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (const auto& record : m_records) {
            if (record.loggerName == logger && record.level == core::LogLevel::warning) {
                out.push_back(record.message);
            }
        }
        return out;
    }

private:
    // Declared mutable so the const messages() can lock it; the hook's callback and messages()
    // share this lock.
    mutable std::mutex m_mutex;
    std::vector<core::LogRecord> m_records;
    core::ScopedLogRecordHook m_hook;
};

// --- Round trips: the stored text reads back and is written again byte for byte.

TEST(SearchHistoryModelTest, ScrollPositionsRoundTripByteExact) {
    // Holds one text per stored variant. The writer must reproduce details exactly: 0.0 keeps its
    // decimal, a null anchorKey is written out rather than dropped, and 1e-07 keeps that exponent
    // form.
    const std::vector<std::string> texts = {
        R"({"type":"listScrollAnchor","anchorKey":null,"anchorIndex":4,"fractionIntoAnchor":0.0})",
        R"({"type":"listScrollAnchor","anchorKey":"p-1","anchorIndex":0,"fractionIntoAnchor":0.25})",
        R"({"type":"grepListScrollAnchor","grouping":"byArticle","anchorKey":"art-9","anchorIndex":3,"fractionIntoAnchor":0.5})",
        R"({"type":"articleScrollPosition","topLineIndex":12,"fractionIntoLine":0.1,"horizontalFraction":1e-07})",
    };
    for (const auto& text : texts) {
        const auto position = scrollPositionFromJson(text);
        ASSERT_TRUE(position.has_value()) << text;
        EXPECT_EQ(scrollPositionToJson(*position), text);
    }
    const auto grep = scrollPositionFromJson(texts[2]);
    const auto& anchor = std::get<GrepListScrollAnchor>(*grep);
    EXPECT_EQ(anchor.grouping, GrepGrouping::byArticle);
    EXPECT_EQ(anchor.anchorKey, "art-9");
    // A grep list anchor counts as a list anchor.
    EXPECT_TRUE(isListAnchor(*grep));
}

TEST(SearchHistoryModelTest, GrepAuxWithTwoLinesRoundTripsByteExact) {
    // lineNumber 4294967295 is the largest value an unsigned 32-bit number holds. It reads back
    // whole, while 4294967296 in the reject table fails. An empty grepMatches array also
    // round-trips.
    const std::string text =
        R"({"type":"grepAux","grepQuery":"kat","grepDictionaryUuid":"d1","grouping":"byMatch","matchedLines":[)"
        R"({"lineNumber":4294967295,"lineText":"die Katze","grepMatches":[{"start":4,"end":7}]},)"
        R"({"lineNumber":2,"lineText":"Kater","grepMatches":[]}]})";
    const auto aux = grepAuxFromJson(text);
    ASSERT_TRUE(aux.has_value());
    ASSERT_EQ(aux->matchedLines.size(), 2U);
    EXPECT_EQ(aux->matchedLines[0].line_number(), 4294967295U);
    EXPECT_EQ(grepAuxToJson(*aux), text);
}

TEST(SearchHistoryModelTest, IntegerZeroReadsAsFractionAndMissingKeyAsAbsent) {
    // An integer 0 is accepted where a fraction is expected, but the reverse is refused:
    // anchorIndex 4.0 is rejected in the table below. With no anchorKey, the key reads as absent,
    // the same as an explicit null.
    const auto position = scrollPositionFromJson(R"({"type":"listScrollAnchor","anchorIndex":4,"fractionIntoAnchor":0})");
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(std::get<ListScrollAnchor>(*position), (ListScrollAnchor{std::nullopt, 4, 0.0}));
}

// --- Refusals: nothing, and exactly one warning naming the first bad key. ----

struct RejectRow {
    // name labels the test instance. logger picks the reader ("GrepAux" means grepAuxFromJson,
    // anything else means scrollPositionFromJson) and is the logger whose warnings are counted.
    const char* name;
    const char* logger;
    std::string text;
    std::string warning;  // a prefix of the warning
    friend void PrintTo(const RejectRow& row, std::ostream* os) { *os << row.name; }
};

class SearchHistoryRejectTest : public testing::TestWithParam<RejectRow> {};

TEST_P(SearchHistoryRejectTest, YieldsNothingWithItsWarning) {
    const RejectRow& row = GetParam();
    LogSink sink;
    const bool read = std::string(row.logger) == "GrepAux" ? grepAuxFromJson(row.text).has_value()
                                                           : scrollPositionFromJson(row.text).has_value();
    EXPECT_FALSE(read);
    const auto warnings = sink.messages(row.logger);
    // Exactly one warning is required, so a reader that logs once per bad key, or stays silent,
    // fails here.
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].substr(0, row.warning.size()), row.warning) << warnings[0];
}

// A valid matched line, used where a row needs a good line before a bad one.
const std::string kLine = R"({"lineNumber":1,"lineText":"a","grepMatches":[]})";
// Builds a grepAux document around the given matchedLines text. aux("") gives an empty array, and
// grouping defaults to byMatch.
std::string aux(const std::string& lines, const std::string& grouping = "byMatch") {
    return R"({"type":"grepAux","grepQuery":"q","grepDictionaryUuid":"d","grouping":")" + grouping +
           R"(","matchedLines":[)" + lines + "]}";
}

// Warnings name the reader that found the problem: the nested GrepMatchedLine or GrepMatch reader
// reports its own key. Malformed text and numbers that do not fit their field (the three range
// rows) report only a parse failure. A document with no type reports the tag as "null".
INSTANTIATE_TEST_SUITE_P(
    Table, SearchHistoryRejectTest,
    testing::Values(
        RejectRow{"IndexWithFraction", "SearchScrollPosition",
                  R"({"type":"listScrollAnchor","anchorIndex":4.0,"fractionIntoAnchor":0.0})",
                  "ListScrollAnchor.fromJson: anchorIndex missing or wrong type"},
        RejectRow{"NoType", "SearchScrollPosition", R"({"anchorIndex":4})",
                  "SearchScrollPosition.fromJson: unknown type tag \"null\""},
        RejectRow{"Array", "SearchScrollPosition", "[1,2]", "SearchScrollPosition.fromJson: not a JSON object"},
        RejectRow{"NotJson", "SearchScrollPosition", "{oops", "SearchScrollPosition.fromJson: parse failure"},
        RejectRow{"IndexBeyond64Bits", "SearchScrollPosition",
                  R"({"type":"listScrollAnchor","anchorIndex":18446744073709551615,"fractionIntoAnchor":0.0})",
                  "SearchScrollPosition.fromJson: parse failure"},
        RejectRow{"GroupingX", "SearchScrollPosition",
                  R"({"type":"grepListScrollAnchor","grouping":"x","anchorIndex":1,"fractionIntoAnchor":0.0})",
                  "GrepListScrollAnchor.fromJson: unknown grouping \"x\""},
        RejectRow{"ArticleFractionText", "SearchScrollPosition",
                  R"({"type":"articleScrollPosition","topLineIndex":1,"fractionIntoLine":"0"})",
                  "ArticleScrollPosition.fromJson: fractionIntoLine missing or wrong type"},
        RejectRow{"AuxGroupingX", "GrepAux", aux("", "x"), "GrepAux.fromJson: unknown grouping \"x\""},
        RejectRow{"SecondLineWithoutText", "GrepAux", aux(kLine + R"(,{"lineNumber":2,"grepMatches":[]})"),
                  "GrepMatchedLine.fromJson: lineText missing or wrong type"},
        RejectRow{"LineNumberBeyond32Bits", "GrepAux",
                  aux(R"({"lineNumber":4294967296,"lineText":"a","grepMatches":[]})"),
                  "GrepAux.fromJson: parse failure"},
        RejectRow{"NegativeStart", "GrepAux",
                  aux(R"({"lineNumber":1,"lineText":"a","grepMatches":[{"start":-1,"end":2}]})"),
                  "GrepAux.fromJson: parse failure"},
        RejectRow{"MatchNotObject", "GrepAux", aux(R"({"lineNumber":1,"lineText":"a","grepMatches":[3]})"),
                  "GrepMatch.fromJson: entry is not an object"},
        RejectRow{"AuxWrongTag", "GrepAux", R"({"type":"grep"})", "GrepAux.fromJson: unknown type tag \"grep\""}),
    [](const testing::TestParamInfo<RejectRow>& param) { return std::string(param.param.name); });

// An empty matchedLines array is a valid document, not a refusal.
TEST(SearchHistoryModelTest, EmptyMatchedLinesAreValid) {
    const auto read = grepAuxFromJson(aux(""));
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->matchedLines.empty());
}

// JSON has no number form for NaN or infinity, so the writer throws core::ArgumentError rather
// than returning text.
TEST(SearchHistoryModelTest, WritingNanOrInfinityThrows) {
    EXPECT_THROW(scrollPositionToJson(ListScrollAnchor{std::nullopt, 1, std::nan("")}), core::ArgumentError);
    EXPECT_THROW(scrollPositionToJson(ArticleScrollPosition{1, 0.0, std::numeric_limits<double>::infinity()}),
                 core::ArgumentError);
}

// "deck" must match exactly and case-sensitively, so "deckx" and "Deck" are refused. "lookup:" is
// accepted with an empty dictionary uuid. A lookup key and a grep key with the same uuid are not
// equal.
TEST(SearchHistoryModelTest, StableIdsParseByPrefix) {
    EXPECT_EQ(sourceKeyFromStableId("deck"), SearchSourceKey::deck());
    const auto lookup = sourceKeyFromStableId("lookup:");
    ASSERT_TRUE(lookup.has_value());
    EXPECT_EQ(lookup->kind(), SearchSourceKey::Kind::lookup);
    EXPECT_EQ(lookup->dictionaryUuid(), "");
    EXPECT_EQ(sourceKeyFromStableId("grep:d1"), SearchSourceKey::grep("d1"));
    for (const char* none : {"deckx", "Deck", "", "foo:1"}) {
        EXPECT_FALSE(sourceKeyFromStableId(none).has_value()) << none;
    }
    EXPECT_FALSE(SearchSourceKey::lookup("d1") == SearchSourceKey::grep("d1"));
    // With no first argument, a given grep dictionary picks a grep key, and with neither argument
    // the deck key is used.
    EXPECT_EQ(sourceKeyFor(std::nullopt, std::string("g")), SearchSourceKey::grep("g"));
    EXPECT_EQ(sourceKeyFor(std::nullopt, std::nullopt), SearchSourceKey::deck());
}

// A grep signature keeps only case sensitivity and a lookup signature is an empty object, so regex
// mode changes neither. The deck signature is the whole options JSON, so changing the sort
// direction changes it.
TEST(SearchHistoryModelTest, SignaturesFollowTheSourceAndTheOptions) {
    db::SearchOptions options;
    options.mode = db::SearchMode::regex;
    EXPECT_EQ(resultSignatureFor(SearchSourceKey::grep("a"), options), R"({"caseSensitive":false})");
    EXPECT_EQ(resultSignatureFor(SearchSourceKey::lookup("a"), options), "{}");
    EXPECT_EQ(resultSignatureFor(SearchSourceKey::deck(), options), options.toJson());
    db::SearchOptions other = options;
    other.sortDirection = db::SearchSortDirection::desc;
    EXPECT_NE(resultSignatureFor(SearchSourceKey::deck(), options),
              resultSignatureFor(SearchSourceKey::deck(), other));
}

}  // namespace
}  // namespace mivor::ui
