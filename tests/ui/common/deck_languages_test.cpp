// A deck's target languages as the interface reads them: the stored list, or
// the caller's fallback whenever the stored text is malformed.

#include "ui/common/deck_languages.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

struct LanguagesRow {
    const char* name;
    std::string stored;
    std::vector<std::string> expected;
};

void PrintTo(const LanguagesRow& row, std::ostream* out) {
    *out << row.name << " (" << row.stored << ")";
}

class TargetLanguagesOrTest : public testing::TestWithParam<LanguagesRow> {};

TEST_P(TargetLanguagesOrTest, ReadsTheListOrFallsBack) {
    db::Deck deck;
    deck.targetLanguages = GetParam().stored;
    // Each row's stored text goes into targetLanguages and must read back as the row's expected
    // list; a malformed row expects the {"eng"} fallback passed here.
    EXPECT_EQ(targetLanguagesOr(deck, {"eng"}), GetParam().expected);
}

// The expected result for every malformed row; it equals the fallback given to targetLanguagesOr.
const std::vector<std::string> kFallback{"eng"};

// An empty JSON array is a valid list and stays empty rather than falling back, while empty text,
// an unclosed array, an object and an array holding a number all give the fallback.
INSTANTIATE_TEST_SUITE_P(
    StoredTexts, TargetLanguagesOrTest,
    testing::Values(LanguagesRow{"InStoredOrder", R"(["fra","deu"])", {"fra", "deu"}},
                    LanguagesRow{"EmptyListStaysEmpty", "[]", {}},
                    LanguagesRow{"NotJson", R"(["fra")", kFallback},
                    LanguagesRow{"EmptyText", "", kFallback},
                    LanguagesRow{"NotAnArray", R"({"fra":1})", kFallback},
                    LanguagesRow{"ANonTextElement", R"(["fra",7])", kFallback}),
    [](const testing::TestParamInfo<LanguagesRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
