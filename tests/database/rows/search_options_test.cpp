/*
 * Checks SearchOptions, a record of a field, a mode, a case flag, a sort field and a sort
 * direction. It is tested for writing compact JSON in a fixed member order and for round trips
 * over every combination. Reading must refuse any record with a wrongly typed, wrongly cased,
 * null, missing or unknown value. copyWith must replace only the fields it is given.
 */
#include "database/rows/search_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

namespace mivor::db {
namespace {

// Members are written in declaration order as lower-case names, with no blanks between them.
TEST(SearchOptionsTest, WritesCompactMembersInOrder) {
    const SearchOptions options{SearchField::both, SearchMode::fuzzy, false,
                                SearchSortField::created, SearchSortDirection::desc};
    EXPECT_EQ(options.toJson(),
              R"({"field":"both","mode":"fuzzy","caseSensitive":false,"sortField":"created",)"
              R"("sortDirection":"desc"})");
}

// Walks every combination of the four enumeration arrays and the two flag values, checking that
// each one reads back equal to itself.
TEST(SearchOptionsTest, EveryCombinationRoundTripsAndHashesApart) {
    std::unordered_set<SearchOptions> seen;
    for (const SearchField field : kAllSearchFields) {
        for (const SearchMode mode : kAllSearchModes) {
            for (const bool caseSensitive : {false, true}) {
                for (const SearchSortField sortField : kAllSearchSortFields) {
                    for (const SearchSortDirection direction : kAllSearchSortDirections) {
                        const SearchOptions options{field, mode, caseSensitive, sortField,
                                                    direction};
                        // The streamed JSON names the combination that failed to round-trip.
                        EXPECT_EQ(SearchOptions::fromJson(options.toJson()), options)
                            << options.toJson();
                        seen.insert(options);
                    }
                }
            }
        }
    }
    // The value 192 must equal 2 times the product of the four arrays' sizes, so it changes when
    // any enumeration gains or loses a value. Reaching it shows that no two combinations compare
    // equal.
    EXPECT_EQ(seen.size(), 192U);
}

// Every row marked readable must decode to the single expected record checked below.
struct ReadCase {
    const char* name;
    const char* text;
    bool readable;
    friend void PrintTo(const ReadCase& row, std::ostream* os) { *os << row.name; }
};

class SearchOptionsFromJsonTest : public testing::TestWithParam<ReadCase> {};

TEST_P(SearchOptionsFromJsonTest, ReadsOnlyFiveWellTypedExactNames) {
    const ReadCase& row = GetParam();
    const std::optional<SearchOptions> read = SearchOptions::fromJson(row.text);
    ASSERT_EQ(read.has_value(), row.readable);
    if (row.readable) {
        EXPECT_EQ(*read, (SearchOptions{SearchField::cue, SearchMode::regex, true,
                                        SearchSortField::lastAnswer, SearchSortDirection::asc}));
    }
}

// The valid rows show that member order, blanks and extra members do not matter. Each invalid row
// breaks a single member, by case, type, null, absence or an unknown name, and that alone makes
// the whole record unreadable.
INSTANTIATE_TEST_SUITE_P(
    Texts, SearchOptionsFromJsonTest,
    testing::Values(
        ReadCase{"Valid",
                 R"({"field":"cue","mode":"regex","caseSensitive":true,"sortField":"lastAnswer",)"
                 R"("sortDirection":"asc"})",
                 true},
        ReadCase{"OtherOrderBlanksAndExtraMembers",
                 R"( {"sortDirection":"asc", "x":[1], "caseSensitive":true, "mode":"regex",)"
                 R"( "field":"cue", "sortField":"lastAnswer", "y":null} )",
                 true},
        ReadCase{"CapitalisedMode",
                 R"({"field":"cue","mode":"Regex","caseSensitive":true,"sortField":"lastAnswer",)"
                 R"("sortDirection":"asc"})",
                 false},
        ReadCase{"NumericFlag",
                 R"({"field":"cue","mode":"regex","caseSensitive":1,"sortField":"lastAnswer",)"
                 R"("sortDirection":"asc"})",
                 false},
        ReadCase{"TextFlag",
                 R"({"field":"cue","mode":"regex","caseSensitive":"true",)"
                 R"("sortField":"lastAnswer","sortDirection":"asc"})",
                 false},
        ReadCase{"NumericEnumeration",
                 R"({"field":2,"mode":"regex","caseSensitive":true,"sortField":"lastAnswer",)"
                 R"("sortDirection":"asc"})",
                 false},
        ReadCase{"MissingSortDirection",
                 R"({"field":"cue","mode":"regex","caseSensitive":true,"sortField":"lastAnswer"})",
                 false},
        ReadCase{"NullMember",
                 R"({"field":null,"mode":"regex","caseSensitive":true,"sortField":"lastAnswer",)"
                 R"("sortDirection":"asc"})",
                 false},
        ReadCase{"UnknownSortField",
                 R"({"field":"cue","mode":"regex","caseSensitive":true,"sortField":"answered",)"
                 R"("sortDirection":"asc"})",
                 false},
        ReadCase{"Array", R"([{"field":"cue"}])", false},
        ReadCase{"Truncated", R"({"field":"cue","mode":"regex")", false},
        ReadCase{"Empty", "", false}),
    [](const testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

// copyWith takes designated initializers, and any field left out keeps its original value, so an
// empty argument gives an equal copy.
TEST(SearchOptionsTest, CopyWithReplacesOnlyTheGivenFields) {
    const SearchOptions original{SearchField::both, SearchMode::fuzzy, false,
                                 SearchSortField::created, SearchSortDirection::desc};
    EXPECT_EQ(original.copyWith({}), original);
    EXPECT_EQ(original.copyWith({.mode = SearchMode::regex, .caseSensitive = true}),
              (SearchOptions{SearchField::both, SearchMode::regex, true, SearchSortField::created,
                             SearchSortDirection::desc}));
    EXPECT_EQ(original.copyWith({.field = SearchField::cue,
                                 .sortField = SearchSortField::content,
                                 .sortDirection = SearchSortDirection::asc}),
              (SearchOptions{SearchField::cue, SearchMode::fuzzy, false, SearchSortField::content,
                             SearchSortDirection::asc}));
}

}  // namespace
}  // namespace mivor::db
