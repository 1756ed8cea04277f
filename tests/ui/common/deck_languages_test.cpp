// A deck's target languages as the interface reads them: the stored list, or
// the caller's fallback whenever the stored text is malformed.

#include "ui/common/deck_languages.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

struct Row {
    const char* name;
    std::string stored;
    std::vector<std::string> expected;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name << " (" << row.stored << ")";
}

class TargetLanguagesOrTest : public testing::TestWithParam<Row> {};

TEST_P(TargetLanguagesOrTest, ReadsTheListOrFallsBack) {
    db::Deck deck;
    deck.targetLanguages = GetParam().stored;
    EXPECT_EQ(targetLanguagesOr(deck, {"eng"}), GetParam().expected);
}

const std::vector<std::string> kFallback{"eng"};

INSTANTIATE_TEST_SUITE_P(
    StoredTexts, TargetLanguagesOrTest,
    testing::Values(Row{"InStoredOrder", R"(["fra","deu"])", {"fra", "deu"}},
                    Row{"EmptyListStaysEmpty", "[]", {}},
                    Row{"NotJson", R"(["fra")", kFallback},
                    Row{"EmptyText", "", kFallback},
                    Row{"NotAnArray", R"({"fra":1})", kFallback},
                    Row{"ANonTextElement", R"(["fra",7])", kFallback}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
