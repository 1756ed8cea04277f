/*
 * Exercises the four phrase search DAOs (fuzzy, regex, exact, substring) against a real database
 * file, checking matches, paging, sort order, the exact SQL they emit, the query plans SQLite
 * picks and the limits that stop runaway patterns. Most tests go through PhraseSearchDaoTest,
 * whose SetUp fixes the clock and inserts decks A and B, and whose store() and search() helpers
 * default to deck A and to creation order. Results are checked by phrase number, recovered from
 * each phrase's UUID, so expectations read as plain integer lists. Reference results for the
 * chunked walks come from oneStatement(), a single unchunked SQL query that the DAO output must
 * equal field for field. CountingDatabase and SteppingClock give tests their own database or clock
 * when the fixture's own would hide what is measured.
 */
#include "database/phrase_search_dao.h"

#include "core/errors.h"
#include "database/phrase_dao.h"
#include "database/search_udfs.h"
#include "database/typed_rows.h"
#include "database_test_support.h"
#include "phrase_test_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using db::Phrase;
using db::SearchField;
using db::SearchMode;
using db::SearchResultPage;
using db::SearchSortDirection;
using db::SearchSortField;

// Fixed "now" in microseconds that the fixture's clock is set to; creation and answer times are
// offsets from it.
constexpr core::UtcMicros kSearchNow = 1'700'000'000'000'000;
// One minute in microseconds (60 × 1,000,000), the step between stored creation times.
constexpr core::UtcMicros kSearchMinute = 60'000'000;

// The phrase number of a UUID made by phraseUuid().
int numberOf(const Phrase& phrase) {
    // Reads the characters from index 24 on, the final twelve-digit group of a hyphenated UUID, as
    // a hexadecimal number.
    return std::stoi(phrase.phraseUuid.substr(24), nullptr, 16);
}

// Keeps the page's order, so comparisons against expected lists also check the sort.
std::vector<int> numbers(const SearchResultPage& page) {
    std::vector<int> found;
    for (const Phrase& phrase : page.items) {
        found.push_back(numberOf(phrase));
    }
    return found;
}

// Inclusive on both ends: range(1, 11) gives eleven values, and first > last gives an empty
// vector.
std::vector<int> range(int first, int last) {
    std::vector<int> values;
    for (int n = first; n <= last; ++n) {
        values.push_back(n);
    }
    return values;
}

// A database whose search functions count the matchers they build, on a file
// of its own.
class CountingDatabase {
public:
    explicit CountingDatabase(const core::Clock& clock) {
        db::ConnectionOptions options;
        // The callback captures this so the counting functions write into m_counters of this
        // object on every connection setup.
        options.registerFunctions = [this](sqlite3* handle, db::CallbackErrors& errors) {
            db::registerCountingSearchUdfs(handle, errors, &m_counters);
        };
        m_database = std::make_unique<db::MivorDatabase>(
            std::make_unique<db::DatabaseConnection>((m_dir.path() / "counting.db").string(),
                                                     std::move(options)),
            clock);
    }

    db::MivorDatabase& database() { return *m_database; }
    std::uint64_t matchersBuilt() const { return m_counters.matchersBuilt; }

private:
    // Declaration order matters: members are destroyed in reverse, so the database closes before
    // the counters it writes to and before the temporary directory holding its file.
    TempDir m_dir;
    db::SearchUdfCounters m_counters;
    std::unique_ptr<db::MivorDatabase> m_database;
};

db::PhraseSearchDao& daoFor(db::MivorDatabase& database, SearchMode mode) {
    // Only the three non-substring modes return from inside the switch; substr, and any value
    // outside the enum, fall through to the substring DAO below, so the function never ends
    // without a return.
    switch (mode) {
        case SearchMode::fuzzy:
            return database.fuzzySearchDao();
        case SearchMode::regex:
            return database.regexSearchDao();
        case SearchMode::exact:
            return database.exactSearchDao();
        case SearchMode::substr:
            break;
    }
    return database.substrSearchDao();
}

class PhraseSearchDaoTest : public DatabaseFileTest {
protected:
    void SetUp() override {
        // Every creation time in these tests is an offset from this fixed instant, so results do
        // not depend on the real time.
        clock().set(kSearchNow);
        insertDeck(kDeckA);
        // Deck B exists for tests that store phrases outside deck A and check they never show up.
        insertDeck(kDeckB);
    }

    db::PhraseSearchDao& dao(SearchMode mode) { return daoFor(database(), mode); }

    // Stores phrase n exactly as given (no normalisation), created n minutes
    // after kSearchNow unless said otherwise.
    void store(int n, const std::string& content, const std::string& cue = "cue",
               std::optional<core::UtcMicros> created = std::nullopt,
               const std::string& deck = kDeckA) {
        // The default creation time keeps creation order equal to number order: phrase 3 is
        // created 3 × 60,000,000 microseconds after kSearchNow.
        Phrase phrase = newPhrase(n, deck, created.value_or(kSearchNow + n * kSearchMinute));
        phrase.content = content;
        phrase.cue = cue;
        // upsertFromServer stores the phrase with the content and cue as set here.
        database().phraseDao().upsertFromServer(phrase);
    }

    SearchResultPage search(SearchMode mode, const std::string& query,
                            SearchField field = SearchField::content, bool caseSensitive = false,
                            SearchSortField sortField = SearchSortField::created,
                            SearchSortDirection direction = SearchSortDirection::asc,
                            std::int64_t page = 0, bool includeTotalCount = true) {
        // Always searches deck A; the defaults (content field, ignoring case, created ascending,
        // first page, with total) make most calls one or two arguments long.
        return dao(mode).search(kDeckA, query, field, caseSensitive, sortField, direction, page,
                                includeTotalCount);
    }
};

// --- Matching, through SQL ---------------------------------------------------------

struct MatchCase {
    const char* name;
    SearchMode mode;
    const char* query;
    bool caseSensitive;
    // Expected phrase numbers in creation order, which is number order for the deck stored by
    // expectRowFinds.
    std::vector<int> expected;
    // Lets gtest print a row by its name instead of dumping the struct's bytes.
    friend void PrintTo(const MatchCase& row, std::ostream* os) { *os << row.name; }
};

// The small deck every matching case searches (content only).
const char* const kDeckTexts[] = {
    /* 1 */ "кот ест",
    /* 2 */ "котёнок",
    /* 3 */ "hello world",
    /* 4 */ "x.y",
    /* 5 */ "hw\nzd",
    /* 6 */ "",
    /* 7 */ "İstanbul",
    /* 8 */ "ΟΔΟΣ",
    /* 9 */ "ПРИВЕТ",
    /* 10 */ "ж",
    /* 11 */ "q-r",
};

class MatchingTest : public PhraseSearchDaoTest, public testing::WithParamInterface<MatchCase> {
protected:
    // Stores texts[n - 1] as the content of phrase n and searches the
    // contents as the row says: exactly the expected phrases, and their count.
    void expectRowFinds(std::span<const char* const> texts) {
        // One transaction for the whole deck; phrase n gets texts[n - 1], so numbers run from 1 to
        // the array's size.
        database().transaction([&] {
            for (std::size_t n = 1; n <= texts.size(); ++n) {
                store(static_cast<int>(n), texts[n - 1]);
            }
        });
        const MatchCase& row = GetParam();
        const SearchResultPage page =
            search(row.mode, row.query, SearchField::content, row.caseSensitive);
        // The search keeps the default created-ascending sort, so the found numbers come out in
        // the same order as the expected list.
        EXPECT_EQ(numbers(page), row.expected);
        // Every deck here fits on one page, so the total must equal the number of expected
        // phrases.
        EXPECT_EQ(page.totalCount, static_cast<std::int64_t>(row.expected.size()));
    }
};

TEST_P(MatchingTest, FindsExactlyTheExpectedPhrases) {
    // Runs every SmallDeck row against the eleven texts of kDeckTexts.
    expectRowFinds(kDeckTexts);
}

// Each row names a behaviour: fuzzy "hwd" finds "hello world" but not "hw\nzd" (phrase 5), whose
// letters are split by a line feed, while "hw" finds both; empty queries match all eleven except
// in exact mode, where only the empty text 6 matches; the case-ignoring rows expect letters such
// as a dotted capital I, a final sigma and Cyrillic capitals to match their lower-case queries; an
// invalid pattern such as "(" matches nothing instead of failing.
INSTANTIATE_TEST_SUITE_P(
    SmallDeck, MatchingTest,
    testing::Values(
        MatchCase{"FuzzyLettersInOrderWithGaps", SearchMode::fuzzy, "hwd", false, {3}},
        MatchCase{"FuzzyReorderedLetters", SearchMode::fuzzy, "dwh", false, {}},
        MatchCase{"FuzzyDotIsOnlyADot", SearchMode::fuzzy, ".", false, {4}},
        MatchCase{"FuzzyNoGapAcrossLineFeed", SearchMode::fuzzy, "hwd", true, {3}},
        MatchCase{"FuzzyWithinOneLine", SearchMode::fuzzy, "hw", true, {3, 5}},
        MatchCase{"FuzzyEmptyMatchesAll", SearchMode::fuzzy, "", false, range(1, 11)},
        MatchCase{"SubstrEmptyMatchesAll", SearchMode::substr, "", true, range(1, 11)},
        MatchCase{"RegexEmptyMatchesAll", SearchMode::regex, "", false, range(1, 11)},
        MatchCase{"ExactEmptyMatchesOnlyEmpty", SearchMode::exact, "", false, {6}},
        MatchCase{"SubstrDottedCapitalI", SearchMode::substr, "i\u0307", false, {7}},
        MatchCase{"SubstrFinalSigma", SearchMode::substr, "οδος", false, {8}},
        MatchCase{"SubstrFinalSigmaCaseSensitive", SearchMode::substr, "οδος", true, {}},
        MatchCase{"ExactIgnoringCase", SearchMode::exact, "привет", false, {9}},
        MatchCase{"ExactCaseSensitive", SearchMode::exact, "привет", true, {}},
        MatchCase{"ExactSameCase", SearchMode::exact, "ПРИВЕТ", true, {9}},
        MatchCase{"RegexCyrillicWordBoundaries", SearchMode::regex, "\\bкот\\b", false, {1}},
        MatchCase{"RegexWordClassTakesLetters", SearchMode::regex, "^[\\w]$", false, {10}},
        MatchCase{"RegexNonUnicodeRetry", SearchMode::regex, "\\-", false, {11}},
        MatchCase{"RegexInvalidMatchesNothing", SearchMode::regex, "(", false, {}}),
    [](const testing::TestParamInfo<MatchCase>& row) { return std::string(row.param.name); });

// Regex searches that a filter on the letters PCRE2 reports as required
// could get wrong: a class or alternatives holding both cases of a letter
// report one case only, also case-sensitively.
const char* const kEitherCaseTexts[] = {
    /* 1 */ "hello",
    /* 2 */ "the cat",
    /* 3 */ "hello world",
    /* 4 */ "foo",
    /* 5 */ "apple",
    /* 6 */ "Hello",
    /* 7 */ "key",
    /* 8 */ "дД",
    /* 9 */ "",
};

// Same fixture and check as MatchingTest, run over kEitherCaseTexts instead of the small deck.
class RegexFilterTest : public MatchingTest {};

TEST_P(RegexFilterTest, FindsEveryPhraseThePatternMatches) {
    // Runs every EitherCase row against the nine texts of kEitherCaseTexts.
    expectRowFinds(kEitherCaseTexts);
}

// "(.)\\1" finds a doubled character: "ll" in phrases 1, 3 and 6, "oo" in 4, "pp" in 5; "дД"
// (phrase 8) doubles only when case is ignored, which is the one difference between the two
// back-reference rows. "[]*" is expected to match the empty string everywhere, so unanchored it
// finds all nine and anchored only the empty phrase 9.
INSTANTIATE_TEST_SUITE_P(
    EitherCase, RegexFilterTest,
    testing::Values(
        MatchCase{"ClassFirst", SearchMode::regex, "[Hh]ello", true, {1, 3, 6}},
        MatchCase{"TwoClasses", SearchMode::regex, "[Tt]he [Cc]at", true, {2}},
        MatchCase{"ClassBetweenBoundaries", SearchMode::regex, "\\b[Tt]he\\b", true, {2}},
        MatchCase{"Alternatives", SearchMode::regex, "hello|Hello", true, {1, 3, 6}},
        MatchCase{"ClassLast", SearchMode::regex, "fo[Oo]", true, {4}},
        MatchCase{"ClassThenWordEscape", SearchMode::regex, "[Aa]\\w+", true, {2, 5}},
        MatchCase{"NonUnicodeRetry", SearchMode::regex, "[Kk]ey\\-?", true, {7}},
        MatchCase{"BackReferenceIgnoringCase",
                  SearchMode::regex,
                  "(.)\\1\\-?",
                  false,
                  {1, 3, 4, 5, 6, 8}},
        MatchCase{
            "BackReferenceCaseSensitive", SearchMode::regex, "(.)\\1\\-?", true, {1, 3, 4, 5, 6}},
        MatchCase{"EmptyClassRepeated", SearchMode::regex, "[]*", true, range(1, 9)},
        MatchCase{"EmptyClassRepeatedAlone", SearchMode::regex, "^[]*$", false, {9}}),
    [](const testing::TestParamInfo<MatchCase>& row) { return std::string(row.param.name); });

// --- Pages and order -----------------------------------------------------------------

TEST_F(PhraseSearchDaoTest, PagesHoldFiftyRowsAndTheTotalOnlyWhenAsked) {
    // 160 phrases at 50 a page: pages 0 to 2 are full, page 3 holds phrases 151 to 160, and page 4
    // is empty.
    database().transaction([&] {
        for (int n = 1; n <= 160; ++n) {
            store(n, "item " + std::to_string(n));
        }
    });
    const SearchResultPage third =
        search(SearchMode::substr, "item", SearchField::content, false, SearchSortField::created,
               SearchSortDirection::asc, 2, false);
    // Page index 2 is the third page, so with created-ascending order it holds phrases 101 to 150.
    EXPECT_EQ(numbers(third), range(101, 150));
    // With includeTotalCount false the page carries no total at all, not zero.
    EXPECT_EQ(third.totalCount, std::nullopt);
    const SearchResultPage last =
        search(SearchMode::substr, "item", SearchField::content, false, SearchSortField::created,
               SearchSortDirection::asc, 3, true);
    EXPECT_EQ(numbers(last), range(151, 160));
    EXPECT_EQ(last.totalCount, 160);
    EXPECT_TRUE(search(SearchMode::substr, "item", SearchField::content, false,
                       SearchSortField::created, SearchSortDirection::asc, 4, false)
                    .items.empty());
    // The rows are whole phrases.
    EXPECT_EQ(third.items.front(), database().phraseDao().getPhraseByUuid(phraseUuid(101)).value());
}

TEST_F(PhraseSearchDaoTest, EqualSortKeysNeitherRepeatNorSkipAcrossPages) {
    // 120 phrases with one creation time and one text, stored in an order
    // unrelated to their UUIDs.
    database().transaction([&] {
        for (int i = 0; i < 120; ++i) {
            // Since 37 and 120 share no factor, (i × 37) mod 120 + 1 visits each number from 1 to
            // 120 exactly once, in scrambled order.
            store((i * 37) % 120 + 1, "same", "same", kSearchNow);
        }
    });
    // With every sort key equal, only the phrase UUID can separate the rows; ascending must give 1
    // to 120 and descending the reverse, for every sort field.
    for (const SearchSortField sortField : db::kAllSearchSortFields) {
        for (const SearchSortDirection direction : db::kAllSearchSortDirections) {
            std::vector<int> seen;
            for (int page = 0; page < 3; ++page) {
                // Three pages of 50 cover the 120 rows (50, 50, then 20); fuzzy "s" over both
                // fields matches every "same" row.
                const auto rows = numbers(search(SearchMode::fuzzy, "s", SearchField::both, false,
                                                 sortField, direction, page, false));
                seen.insert(seen.end(), rows.begin(), rows.end());
            }
            std::vector<int> expected = range(1, 120);
            if (direction == SearchSortDirection::desc) {
                std::reverse(expected.begin(), expected.end());
            }
            EXPECT_EQ(seen, expected) << db::searchSortFieldName(sortField) << " "
                                      << db::searchSortDirectionName(direction);
        }
    }
}

TEST_F(PhraseSearchDaoTest, LastAnswerPutsNeverAnsweredLastAscendingAndFirstDescending) {
    database().transaction([&] {
        // Answered: 1 at +50, 2 at +10, 3 at +30 minutes. Never answered: 4 and 5.
        const int answeredAt[] = {50, 10, 30};
        for (int n = 1; n <= 5; ++n) {
            // Creation times run backwards: phrase 1 at +9 minutes down to phrase 5 at +5, so 5 is
            // the oldest created.
            Phrase phrase = newPhrase(n, kDeckA, kSearchNow + (10 - n) * kSearchMinute);
            if (n <= 3) {
                phrase =
                    answered(phrase, kSearchNow + answeredAt[n - 1] * kSearchMinute, kSearchNow);
            }
            database().phraseDao().upsertFromServer(phrase);
        }
    });
    // The query "content" matches all five phrases here, so only the order is under test.
    const auto ascending =
        numbers(search(SearchMode::substr, "content", SearchField::content, false,
                       SearchSortField::lastAnswer, SearchSortDirection::asc));
    // Answered from the oldest answer, then never answered from the oldest created.
    EXPECT_EQ(ascending, (std::vector<int>{2, 3, 1, 5, 4}));
    const auto descending =
        numbers(search(SearchMode::substr, "content", SearchField::content, false,
                       SearchSortField::lastAnswer, SearchSortDirection::desc));
    // Descending is the exact reverse, which puts the never answered first.
    EXPECT_EQ(descending, (std::vector<int>{4, 5, 1, 3, 2}));
}

TEST_F(PhraseSearchDaoTest, TextSortsCompareCodePointsAndBreakTiesByCreation) {
    database().transaction([&] {
        // By code point "B" (U+0042) < "a" < "b" < "é" (U+00E9), and the two "b" contents tie,
        // with phrase 4 created before phrase 1.
        store(1, "b", "z", kSearchNow + 3 * kSearchMinute);
        store(2, "a", "y", kSearchNow + 2 * kSearchMinute);
        store(3, "B", "x", kSearchNow + 1 * kSearchMinute);
        store(4, "b", "w", kSearchNow + 0 * kSearchMinute);
        store(5, "é", "x", kSearchNow + 4 * kSearchMinute);
    });
    const auto sorted = [&](SearchSortField field, SearchSortDirection direction) {
        // An empty regex matches every phrase, so each list shows the whole sort.
        return numbers(search(SearchMode::regex, "", SearchField::both, false, field, direction));
    };
    // Content ascending: B (3), a (2), the "b" tie by creation 4 then 1, then é (5).
    EXPECT_EQ(sorted(SearchSortField::content, SearchSortDirection::asc),
              (std::vector<int>{3, 2, 4, 1, 5}));
    // Descending reverses the tie-break too: the "b" rows come newest first, 1 then 4.
    EXPECT_EQ(sorted(SearchSortField::content, SearchSortDirection::desc),
              (std::vector<int>{5, 1, 4, 2, 3}));
    // Cue ascending: w (4), the "x" tie 3 (+1) before 5 (+4), y (2), z (1).
    EXPECT_EQ(sorted(SearchSortField::cue, SearchSortDirection::asc),
              (std::vector<int>{4, 3, 5, 2, 1}));
    EXPECT_EQ(sorted(SearchSortField::cue, SearchSortDirection::desc),
              (std::vector<int>{1, 2, 5, 3, 4}));
    // Creation descending: +4, +3, +2, +1, +0 minutes gives 5, 1, 2, 3, 4.
    EXPECT_EQ(sorted(SearchSortField::created, SearchSortDirection::desc),
              (std::vector<int>{5, 1, 2, 3, 4}));
}

TEST_F(PhraseSearchDaoTest, FieldsChooseTheTextAndBothGivesEachPhraseOnce) {
    database().transaction([&] {
        store(1, "apple", "pear");
        store(2, "pear", "apple");
        store(3, "apple", "apple");
        store(4, "plum", "plum");
    });
    EXPECT_EQ(numbers(search(SearchMode::substr, "apple", SearchField::content)),
              (std::vector<int>{1, 3}));
    EXPECT_EQ(numbers(search(SearchMode::substr, "apple", SearchField::cue)),
              (std::vector<int>{2, 3}));
    // Phrase 3 matches in both content and cue but must be listed, and counted, once.
    const SearchResultPage both = search(SearchMode::substr, "apple", SearchField::both);
    EXPECT_EQ(numbers(both), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(both.totalCount, 3);
}

TEST_F(PhraseSearchDaoTest, DeletedPhrasesAndOtherDecksNeverAppear) {
    database().transaction([&] {
        store(1, "match");
        store(2, "match");
        store(3, "match", "cue", std::nullopt, kDeckB);
    });
    // Phrase 2 is soft-deleted and phrase 3 is in deck B; every mode, with an empty or a matching
    // query, must find only phrase 1.
    database().phraseDao().softDeletePhrase(phraseUuid(2));
    for (const SearchMode mode : db::kAllSearchModes) {
        for (const char* query : {"", "match"}) {
            if (mode == SearchMode::exact && *query == '\0') {
                continue;  // only empty texts equal the empty query
            }
            const SearchResultPage page = search(mode, query, SearchField::both);
            EXPECT_EQ(numbers(page), std::vector<int>{1}) << db::searchModeName(mode) << query;
            EXPECT_EQ(page.totalCount, 1);
        }
    }
}

TEST_F(PhraseSearchDaoTest, QueriesReachSqlOnlyAsParameters) {
    // Phrase 1 holds the same text as the query, so the modes that match text literally find it.
    store(1, "'); DROP TABLE phrases; --");
    store(2, "plain");
    const std::string hostile = "'); DROP TABLE phrases; --";
    // Records every statement sent while in scope, to check the query text never appears in SQL.
    TraceRecorder trace(database());
    for (const SearchMode mode : db::kAllSearchModes) {
        const SearchResultPage page = search(mode, hostile, SearchField::both);
        // As a regular expression the text is invalid (a lone ")"): no match.
        EXPECT_EQ(numbers(page),
                  mode == SearchMode::regex ? std::vector<int>{} : std::vector<int>{1})
            << db::searchModeName(mode);
    }
    // Both rows are still there, and no traced statement contains the word.
    EXPECT_EQ(count("phrases"), 2);
    for (const std::string& sql : trace.statements()) {
        EXPECT_EQ(sql.find("DROP"), std::string::npos) << sql;
    }
}

TEST_F(PhraseSearchDaoTest, StatementsFollowTheirFixedShape) {
    // Phrase 1 is the only deck A phrase, matching "q" in both fields.
    store(1, "q", "q");
    // Deck A is a third of the table: the index walk.
    store(2, "b", "b", std::nullopt, kDeckB);
    store(3, "b", "b", std::nullopt, kDeckB);
    // The first search reads page 0 and needs its one row; the second asks for page 7, which is
    // empty, so no row read follows it in the trace.
    const auto searchBoth = [&] {
        dao(SearchMode::exact)
            .search(kDeckA, "q", SearchField::both, true, SearchSortField::lastAnswer,
                    SearchSortDirection::desc, 0, true);
        dao(SearchMode::fuzzy)
            .search(kDeckA, "q", SearchField::cue, false, SearchSortField::content,
                    SearchSortDirection::asc, 7, false);
    };
    // The first two statements of every search measure the table and the other decks' share of it,
    // and with them choose the walk.
    const std::string tableSize =
        "SELECT (SELECT MIN(rowid) FROM phrases) AS first, (SELECT MAX(rowid) FROM phrases) AS "
        "last, (SELECT COUNT(*) FROM phrases) AS total";
    // Counts rows of decks sorting before or after deck A through the deck index, capped by the
    // bound LIMIT.
    const std::string deckShare =
        "SELECT COUNT(*) AS cnt FROM (SELECT 1 FROM phrases INDEXED BY idx_phrases_deck_created "
        "WHERE deck_uuid < ? UNION ALL SELECT 1 FROM phrases INDEXED BY idx_phrases_deck_created "
        "WHERE deck_uuid > ? LIMIT ?)";
    // The first key is 0 for never answered and 1 for answered; the second is the answer time, or
    // the creation time when there is none.
    const std::string lastAnswerKeys =
        "SELECT rowid, (CASE WHEN last_answered_at IS NULL THEN 0 ELSE 1 END), (CASE WHEN "
        "last_answered_at IS NULL THEN created_at ELSE last_answered_at END), phrase_uuid";
    const std::string exactBoth =
        "(mivor_exact_match(content, ?, ?) = 1 OR mivor_exact_match(cue, ?, ?) = 1)";
    const std::string contentKeys = "SELECT rowid, content, created_at, phrase_uuid";
    // Reads one whole phrase by rowid, once for each row that lands on the page.
    const std::string readRow = "SELECT * FROM phrases WHERE rowid = ?";
    {
        TraceRecorder trace(database());
        searchBoth();
        // OFFSET 1999 looks up the 2000th deck A row in creation and rowid order, where the first
        // chunk of the index walk would end.
        const std::string chunkEnd =
            "SELECT created_at, rowid FROM phrases INDEXED BY idx_phrases_deck_created WHERE "
            "deck_uuid = ? ORDER BY created_at, rowid LIMIT 1 OFFSET 1999";
        // The bounds on created_at and rowid resume the walk after a cursor, so rows that tie on
        // creation time are neither skipped nor repeated.
        const std::string deckFrom =
            " FROM phrases INDEXED BY idx_phrases_deck_created WHERE deck_uuid = ? AND "
            "created_at >= ? AND (created_at > ? OR rowid > ?) AND deleted_at IS NULL AND ";
        EXPECT_EQ(trace.statements(),
                  (std::vector<std::string>{
                      tableSize, deckShare, chunkEnd, lastAnswerKeys + deckFrom + exactBoth,
                      readRow, tableSize, deckShare, chunkEnd,
                      contentKeys + deckFrom + "mivor_fuzzy_match(cue, ?, ?) = 1"}));
    }
    // Deck A alone: the table walk.
    connection().execute("DELETE FROM phrases WHERE deck_uuid = ?", {db::SqlValue::uuid(kDeckB)});
    {
        TraceRecorder trace(database());
        searchBoth();
        // The table walk reads rowids from a starting point without the index and filters deck and
        // deletion row by row; no chunk-end lookup precedes it.
        const std::string tableFrom =
            " FROM phrases NOT INDEXED WHERE rowid >= ? AND deck_uuid = ? AND deleted_at IS NULL "
            "AND ";
        EXPECT_EQ(
            trace.statements(),
            (std::vector<std::string>{
                tableSize, deckShare, lastAnswerKeys + tableFrom + exactBoth, readRow, tableSize,
                deckShare, contentKeys + tableFrom + "mivor_fuzzy_match(cue, ?, ?) = 1"}));
    }
}

TEST_F(PhraseSearchDaoTest, RefusesMalformedDecksAndPagesBeforeAnyStatement) {
    TraceRecorder trace(database());
    // Turns a thrown core::Error into its message, so each case reads as one string comparison.
    const auto failure = [&](const std::function<void()>& run) -> std::string {
        try {
            run();
        } catch (const core::Error& error) {
            return error.what();
        }
        return "no failure";
    };
    // A deck string that is not a UUID fails before the page is looked at.
    EXPECT_EQ(failure([&] {
                  dao(SearchMode::substr)
                      .search("abc", "q", SearchField::both, false, SearchSortField::created,
                              SearchSortDirection::asc, 0, true);
              }),
              "Invalid argument(s): Invalid UUID format: abc");
    EXPECT_EQ(failure([&] {
                  search(SearchMode::substr, "q", SearchField::both, false,
                         SearchSortField::created, SearchSortDirection::asc, -1);
              }),
              "Invalid argument(s) (page): Page out of range: -1");
    // INT64_MAX / 50 is 184467440737095516 (50 × that is 9223372036854775800); one page more would
    // need an offset past INT64_MAX, so it is the first page refused.
    EXPECT_EQ(failure([&] {
                  search(SearchMode::substr, "q", SearchField::both, false,
                         SearchSortField::created, SearchSortDirection::asc,
                         std::numeric_limits<std::int64_t>::max() / 50 + 1);
              }),
              "Invalid argument(s) (page): Page out of range: 184467440737095517");
    // Both refusals happen before the DAO sends any SQL.
    EXPECT_TRUE(trace.statements().empty());
}

// --- Access paths ----------------------------------------------------------------------

// Each walk's plans, after the two statements that choose it. Parameters are
// left NULL in EXPLAIN: Debian's SQLite keeps no per-value statistics (no
// STAT4).
struct PlanCase {
    const char* name;
    // Deck B's phrases beside deck A's 2100.
    int otherDeckPhrases;
    // The plans of the walk's chunk statements.
    std::vector<std::string> chunkPlans;
};

void PrintTo(const PlanCase& row, std::ostream* out) {
    *out << row.name;
}

// Plans of the two choice statements (table size, then deck share) that every search runs first,
// whichever walk follows.
const std::vector<std::string> kChoicePlans = {
    "SCAN CONSTANT ROW|SCALAR SUBQUERY 1|SEARCH phrases|SCALAR SUBQUERY 2|SEARCH phrases|SCALAR "
    "SUBQUERY 3|SCAN phrases USING COVERING INDEX sqlite_autoindex_phrases_1",
    "CO-ROUTINE (subquery-2)|COMPOUND QUERY|LEFT-MOST SUBQUERY|SEARCH phrases USING COVERING "
    "INDEX idx_phrases_deck_created (deck_uuid<?)|UNION ALL|SEARCH phrases USING COVERING INDEX "
    "idx_phrases_deck_created (deck_uuid>?)|SCAN (subquery-2)"};

class SearchAccessPathTest : public PhraseSearchDaoTest,
                             public testing::WithParamInterface<PlanCase> {};

TEST_P(SearchAccessPathTest, EveryStatementKeepsItsPathAlsoAfterAnalyze) {
    database().transaction([&] {
        // Contents are "content N mod 17" and cues "cue N mod 5", so the query "t" matches every
        // content and no cue.
        for (int n = 1; n <= 2100; ++n) {
            store(n, "content " + std::to_string(n % 17), "cue " + std::to_string(n % 5));
        }
        for (int n = 0; n < GetParam().otherDeckPhrases; ++n) {
            store(3000 + n, "other", "other", std::nullopt, kDeckB);
        }
    });
    // Runs once on the bare schema and once after ANALYZE has written statistics, which must not
    // change any plan.
    for (const bool analyzed : {false, true}) {
        if (analyzed) {
            connection().execute("ANALYZE");
        }
        for (const SearchSortField sortField : db::kAllSearchSortFields) {
            for (const SearchSortDirection direction : db::kAllSearchSortDirections) {
                for (const SearchField field : db::kAllSearchFields) {
                    std::vector<std::string> statements;
                    {
                        TraceRecorder trace(database());
                        dao(SearchMode::substr)
                            .search(kDeckA, "t", field, false, sortField, direction, 1, true);
                        statements = trace.statements();
                    }
                    std::set<std::string> plans;
                    for (const std::string& sql : statements) {
                        // Every parameter left NULL: the count of '?' in the statement sizes the
                        // list.
                        const db::SqlParams nulls(
                            static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?')));
                        std::string plan;
                        for (const db::ResultRow& row :
                             connection().select("EXPLAIN QUERY PLAN " + sql, nulls)) {
                            // Each statement's plan lines are joined with "|" in the order SQLite
                            // returns them.
                            plan += (plan.empty() ? "" : "|") + row.text("detail");
                        }
                        // A set, so statements repeated within one search add their plan once.
                        plans.insert(plan);
                    }
                    std::set<std::string> expected(kChoicePlans.begin(), kChoicePlans.end());
                    expected.insert(GetParam().chunkPlans.begin(), GetParam().chunkPlans.end());
                    // The rows are read by rowid only when the page has any
                    // (the cue "cue N" holds no "t").
                    if (field != SearchField::cue) {
                        expected.insert("SEARCH phrases USING INTEGER PRIMARY KEY (rowid=?)");
                    }
                    // The plans must be exactly the choice plans, the walk's chunk plans and, when
                    // rows were read, the rowid lookup, with nothing else.
                    EXPECT_EQ(plans, expected)
                        << (analyzed ? "after ANALYZE, " : "") << db::searchSortFieldName(sortField)
                        << " " << db::searchSortDirectionName(direction) << " "
                        << db::searchFieldName(field);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Walks, SearchAccessPathTest,
    testing::Values(
        // Chunks along the creation index, narrowed to their range of creation
        // times: the first chunk's end, the first chunk, the next chunk's end
        // (after a cursor), the last chunk.
        PlanCase{"IndexWalk",
                 2200,
                 {"SEARCH phrases USING COVERING INDEX idx_phrases_deck_created (deck_uuid=?)|USE "
                  "TEMP B-TREE FOR RIGHT PART OF ORDER BY",
                  "SEARCH phrases USING INDEX idx_phrases_deck_created (deck_uuid=? AND "
                  "created_at>? AND created_at<?)",
                  "SEARCH phrases USING COVERING INDEX idx_phrases_deck_created (deck_uuid=? AND "
                  "created_at>?)|USE TEMP B-TREE FOR RIGHT PART OF ORDER BY",
                  "SEARCH phrases USING INDEX idx_phrases_deck_created (deck_uuid=? AND "
                  "created_at>?)"}},
        // Chunks of rowids: a bounded one and the last.
        PlanCase{"TableWalk",
                 1,
                 {"SEARCH phrases USING INTEGER PRIMARY KEY (rowid>? AND rowid<?)",
                  "SEARCH phrases USING INTEGER PRIMARY KEY (rowid>?)"}}),
    [](const testing::TestParamInfo<PlanCase>& row) { return std::string(row.param.name); });

// --- Chunks against one statement ---------------------------------------------------

// The page and the total as one statement over the whole deck gives them: the
// result the chunked search must equal.
SearchResultPage oneStatement(db::DatabaseConnection& connection, SearchMode mode,
                              const std::string& query, SearchField field, bool caseSensitive,
                              SearchSortField sortField, SearchSortDirection direction,
                              std::int64_t page) {
    // Uses the same SQL function the DAO's mode uses, so only the chunking differs between the two
    // results.
    const std::string name(db::searchFunctionName(mode));
    const std::string condition =
        field == SearchField::content ? name + "(content, ?, ?) = 1"
        : field == SearchField::cue
            ? name + "(cue, ?, ?) = 1"
            : "(" + name + "(content, ?, ?) = 1 OR " + name + "(cue, ?, ?) = 1)";
    const bool ascending = direction == SearchSortDirection::asc;
    const std::string dir = ascending ? " ASC" : " DESC";
    std::string order;
    switch (sortField) {
        case SearchSortField::created:
            // Ties on creation time fall back to the phrase UUID in the same direction.
            order = "created_at" + dir + ", phrase_uuid" + dir;
            break;
        case SearchSortField::lastAnswer:
            // Ascending ranks never answered after answered (1 against 0), descending before them,
            // matching the order LastAnswer test above expects.
            order = std::string("(CASE WHEN last_answered_at IS NULL THEN ") +
                    (ascending ? "1 ELSE 0" : "0 ELSE 1") +
                    " END) ASC, (CASE WHEN last_answered_at IS NULL THEN created_at ELSE "
                    "last_answered_at END)" +
                    dir + ", phrase_uuid" + dir;
            break;
        case SearchSortField::content:
        case SearchSortField::cue:
            // COLLATE BINARY compares bytes, which for UTF-8 follows code points, as the text sort
            // test expects.
            order = std::string(sortField == SearchSortField::content ? "content" : "cue") +
                    " COLLATE BINARY" + dir + ", created_at" + dir + ", phrase_uuid" + dir;
            break;
    }
    // Bound in placeholder order: deck, then query and case flag for the first function call, and
    // a second pair when both fields are searched.
    db::SqlParams params{db::SqlValue::uuid(kDeckA), query, caseSensitive ? 1 : 0};
    if (field == SearchField::both) {
        params.emplace_back(query);
        params.emplace_back(caseSensitive ? 1 : 0);
    }
    const std::string where =
        "FROM phrases WHERE deck_uuid = ? AND deleted_at IS NULL AND (" + condition + ")";
    SearchResultPage result;
    for (const db::ResultRow& row :
         connection.select("SELECT * " + where + " ORDER BY " + order + " LIMIT 50 OFFSET " +
                               std::to_string(page * 50),
                           params)) {
        result.items.push_back(db::readPhrase(row));
    }
    // The total uses the same WHERE and parameters, without order or limit.
    result.totalCount =
        connection.select("SELECT COUNT(*) AS cnt " + where, params).at(0).integer("cnt");
    return result;
}

// How a ChunkedSearchTest fixture stores deck A, and the walk its searches
// take by the deck's share of the table.
struct WalkCase {
    const char* name;
    // Deck B's phrases, stored spread among deck A's.
    int otherDeckPhrases;
    // Deck A stored in a scrambled order of creation (else in creation order).
    bool scrambled;
    // The walk the fixture's deck must lead the DAO to choose; the tests assert it before
    // comparing anything.
    db::PhraseSearchScan::Walk walk;
};

void PrintTo(const WalkCase& row, std::ostream* out) {
    *out << row.name;
}

class ChunkedSearchTest : public PhraseSearchDaoTest, public testing::WithParamInterface<WalkCase> {
protected:
    // 4500 phrases over three chunks: creation times tie in runs of seven
    // (across both chunk borders), texts from small sets so the text sorts
    // tie too, a third answered (some at equal times), every tenth row
    // deleted, and letters of both cases for the case-ignoring modes.
    void SetUp() override {
        // The base SetUp runs first, so the clock is set and both decks exist before phrases refer
        // to them.
        PhraseSearchDaoTest::SetUp();
        static const char* const kWords[] = {"Кот", "кот", "dog", "DOG", "ΟΔΟΣ", "ab", "İx", ""};
        const WalkCase& row = GetParam();
        int otherStored = 0;
        database().transaction([&] {
            for (int i = 0; i < kPhrases; ++i) {
                // 1 + 7i mod 4500 visits every number once.
                const int n = row.scrambled ? 1 + (7 * i) % kPhrases : i + 1;
                // n / 7 minutes puts 1 to 6 at +0, 7 to 13 at +1, and so on: runs of equal
                // creation times.
                Phrase phrase = newPhrase(n, kDeckA, kSearchNow + (n / 7) * kSearchMinute);
                // Two words chosen by n mod 8 and (n / 8) mod 8: n = 10 gives "dog кот", the exact
                // query below.
                phrase.content = std::string(kWords[n % 8]) + " " + kWords[(n / 8) % 8];
                phrase.cue = kWords[(n / 3) % 8];
                // Every third phrase is answered, at n mod 40 minutes, so many answer times are
                // equal.
                if (n % 3 == 0) {
                    phrase = answered(phrase, kSearchNow + (n % 40) * kSearchMinute, kSearchNow);
                }
                database().phraseDao().upsertFromServer(phrase);
                // Stores deck B rows until otherStored × 4500 reaches (i + 1) × otherDeckPhrases,
                // spreading them evenly among deck A's rows; after the last deck A row exactly
                // otherDeckPhrases are stored.
                for (; otherStored * kPhrases < (i + 1) * row.otherDeckPhrases; ++otherStored) {
                    Phrase other = newPhrase(100'000 + otherStored, kDeckB,
                                             kSearchNow + (otherStored % 900) * kSearchMinute);
                    other.content = kWords[otherStored % 8];
                    database().phraseDao().upsertFromServer(other);
                }
            }
        });
        // Deletion goes by rowid, not number, so it hits rows of both decks.
        connection().execute("UPDATE phrases SET deleted_at = ? WHERE rowid % 10 = 0",
                             {kSearchNow});
    }

    // The walk a search of deck A that reads the whole deck takes.
    std::optional<db::PhraseSearchScan::Walk> walkTaken() {
        // A whole-deck search: "o" with cue sorting, read for one chunk before the walk is asked
        // for.
        db::PhraseSearchScan scan =
            dao(SearchMode::substr)
                .start(kDeckA, "o", SearchField::both, false, SearchSortField::cue,
                       SearchSortDirection::asc, 0, true);
        scan.scanChunk();
        return scan.walk();
    }

    // The number of deck A's phrase first (or last) in the walk's order.
    int endOfWalk(bool first) {
        const bool table = GetParam().walk == db::PhraseSearchScan::Walk::table;
        const std::string direction = first ? " ASC" : " DESC";
        // Mirrors each walk's own order: rowid for the table walk, creation time then rowid for
        // the index walk.
        const std::string order =
            table ? "rowid" + direction : "created_at" + direction + ", rowid" + direction;
        const std::string uuid =
            connection()
                .select("SELECT phrase_uuid FROM phrases WHERE deck_uuid = ? ORDER BY " + order +
                            " LIMIT 1",
                        {db::SqlValue::uuid(kDeckA)})
                .at(0)
                .uuid("phrase_uuid");
        // Same UUID-to-number parse as numberOf.
        return std::stoi(uuid.substr(24), nullptr, 16);
    }

    static constexpr int kPhrases = 4500;
};

TEST_P(ChunkedSearchTest, EqualsOneStatementForEveryModeSortAndDirection) {
    // Stops the test if the fixture did not lead to the intended walk, since the comparisons would
    // then test the other walk.
    ASSERT_EQ(walkTaken(), GetParam().walk);
    struct ModeQuery {
        SearchMode mode;
        const char* text;
    };
    const ModeQuery queries[] = {{SearchMode::substr, "ко"},
                                 {SearchMode::exact, "dog кот"},
                                 {SearchMode::regex, "^d.g"},
                                 {SearchMode::fuzzy, "oo"},
                                 {SearchMode::substr, "οδος"}};
    for (const ModeQuery& query : queries) {
        for (const SearchSortField sortField : db::kAllSearchSortFields) {
            for (const SearchSortDirection direction : db::kAllSearchSortDirections) {
                for (const std::int64_t page : {0, 3}) {
                    // Page 0 searches both fields and page 3 content alone, so each query covers
                    // both condition shapes.
                    const SearchField field = page == 0 ? SearchField::both : SearchField::content;
                    const SearchResultPage expected =
                        oneStatement(connection(), query.mode, query.text, field, false, sortField,
                                     direction, page);
                    // An empty reference page would make the comparison trivially true.
                    ASSERT_FALSE(expected.items.empty()) << query.text;
                    // Compares the whole page, items and total, against the single-statement
                    // result.
                    EXPECT_EQ(dao(query.mode)
                                  .search(kDeckA, query.text, field, false, sortField, direction,
                                          page, true),
                              expected)
                        << db::searchModeName(query.mode) << " " << query.text << " "
                        << db::searchSortFieldName(sortField) << " "
                        << db::searchSortDirectionName(direction) << " page " << page;
                }
            }
        }
    }
}

TEST_P(ChunkedSearchTest, APhraseDeletedBetweenChunksIsListedAtMostOnce) {
    for (const SearchSortField sortField : db::kAllSearchSortFields) {
        db::PhraseSearchScan scan = dao(SearchMode::regex)
                                        .start(kDeckA, "", SearchField::both, false, sortField,
                                               SearchSortDirection::asc, 0, true);
        // After one chunk the scan must still have more to read, so the deletions below fall
        // between chunks.
        scan.scanChunk();
        ASSERT_FALSE(scan.done());
        ASSERT_EQ(scan.walk(), GetParam().walk);
        // One phrase of the chunk read, one of the last chunk; a third is
        // removed for good.
        const std::vector<int> gone = {endOfWalk(true), endOfWalk(false), 2222};
        database().phraseDao().softDeletePhrase(phraseUuid(gone[0]));
        database().phraseDao().softDeletePhrase(phraseUuid(gone[1]));
        connection().execute("DELETE FROM phrases WHERE phrase_uuid = ?",
                             {db::SqlValue::uuid(phraseUuid(gone[2]))});
        while (!scan.done()) {
            scan.scanChunk();
        }
        const SearchResultPage page = scan.finish();
        const std::vector<int> listed = numbers(page);
        // No phrase may be listed twice.
        EXPECT_EQ(std::set<int>(listed.begin(), listed.end()).size(), listed.size());
        // The first phrase may still appear, having been read before its deletion; the other two
        // must not.
        EXPECT_EQ(std::count(listed.begin(), listed.end(), gone[1]), 0);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), gone[2]), 0);
        // Restore the deck for the next sort.
        connection().execute(
            "UPDATE phrases SET deleted_at = NULL WHERE phrase_uuid IN (?, ?)",
            {db::SqlValue::uuid(phraseUuid(gone[0])), db::SqlValue::uuid(phraseUuid(gone[1]))});
        // 2222 comes back as a fresh phrase with newPhrase's defaults, not its SetUp texts; the
        // next sort checks only the rules above.
        Phrase restored = newPhrase(gone[2], kDeckA, kSearchNow);
        database().phraseDao().upsertFromServer(restored);
    }
}

// Three decks: one stored in creation order, and two scrambled ones whose share of the table picks
// the table or the index walk.
INSTANTIATE_TEST_SUITE_P(
    Walks, ChunkedSearchTest,
    testing::Values(WalkCase{"TableWalkOverADeckStoredInCreationOrder", 0, false,
                             db::PhraseSearchScan::Walk::table},
                    WalkCase{"TableWalkOverAScrambledDeckThatIsMostOfTheTable", 2000, true,
                             db::PhraseSearchScan::Walk::table},
                    WalkCase{"IndexWalkOverAScrambledDeckThatIsLessThanHalfTheTable", 5000, true,
                             db::PhraseSearchScan::Walk::creationIndex}),
    [](const testing::TestParamInfo<WalkCase>& row) { return std::string(row.param.name); });

// --- One matcher per call site and statement ------------------------------------------

TEST(PhraseSearchCompileTest, EachCallSiteBuildsItsMatcherOncePerStatement) {
    FakeClock clock(kSearchNow);
    // Its own file and counting functions, so the count covers these searches alone.
    CountingDatabase counting(clock);
    db::MivorDatabase& database = counting.database();
    // The deck row is inserted by hand on this database, since the fixture's SetUp does not run
    // for a plain TEST.
    database.connection().execute(
        "INSERT INTO decks (deck_uuid, name, source_language, target_languages, created_at) "
        "VALUES (?, 'A', 'eng', '[\"eng\"]', 0)",
        {db::SqlValue::uuid(kDeckA)});
    database.transaction([&] {
        for (int n = 1; n <= 120; ++n) {
            Phrase phrase = newPhrase(n, kDeckA, kSearchNow + n);
            // 120 phrases fit in one chunk, so each search below runs one statement.
            database.phraseDao().createPhrase(phrase);
        }
    });
    for (const SearchMode mode : db::kAllSearchModes) {
        // Differences from `before` keep the count to this mode's searches.
        const std::uint64_t before = counting.matchersBuilt();
        // Page and total come from one statement (the deck is one chunk) with
        // two call sites. Nothing matches, so every call site runs on every
        // row (OR stops at a match in the content).
        daoFor(database, mode)
            .search(kDeckA, "zz", SearchField::both, false, SearchSortField::lastAnswer,
                    SearchSortDirection::asc, 0, true);
        // One matcher for each of the two call sites, content and cue, across every row.
        EXPECT_EQ(counting.matchersBuilt() - before, 2U) << db::searchModeName(mode);
        // The prepared statement runs again: a reset drops the matchers.
        daoFor(database, mode)
            .search(kDeckA, "q", SearchField::content, true, SearchSortField::content,
                    SearchSortDirection::desc, 1, true);
        EXPECT_EQ(counting.matchersBuilt() - before, 3U) << db::searchModeName(mode);
    }
}

// --- Limits and deadline ---------------------------------------------------------------

class SearchLimitsTest : public PhraseSearchDaoTest {
protected:
    void storeCatastrophic(int count) {
        database().transaction([&] {
            for (int n = 1; n <= count; ++n) {
                // Thirty "a" then "!": under "(a+)+$" the "$" fails after the run of a's and the
                // nested repetition backtracks through every way of splitting it.
                store(n, std::string(30, 'a') + "!", "");
            }
        });
    }
};

TEST_F(SearchLimitsTest, ACatastrophicPatternGivesNoMatch) {
    storeCatastrophic(3);
    // Three such phrases do not fail the search; each counts as no match.
    const SearchResultPage page = search(SearchMode::regex, "(a+)+$", SearchField::content, true);
    EXPECT_TRUE(page.items.empty());
    EXPECT_EQ(page.totalCount, 0);
}

// A pattern that gives up on value after value fails the search at the
// limit's value instead of crawling through the deck; below it, the values
// it gave up on are just no match.
TEST_F(SearchLimitsTest, APatternThatKeepsGivingUpFailsAsTooComplex) {
    const int limit = static_cast<int>(db::PhraseSearchScan::kGiveUpLimit);
    struct Row {
        int hostile;
        bool fails;
    };
    // Just below the limit, at it, and well past it; each row clears the table and stores that
    // many hostile phrases plus one plain one.
    for (const Row row : {Row{limit - 1, false}, Row{limit, true}, Row{3000, true}}) {
        connection().execute("DELETE FROM phrases");
        storeCatastrophic(row.hostile);
        store(row.hostile + 1, "plain text", "");
        std::string failure = "no failure";
        try {
            search(SearchMode::regex, "(a+)+$", SearchField::content, true);
        } catch (const core::Error& error) {
            failure = error.what();
        }
        EXPECT_EQ(failure, row.fails ? "Exception: Regular expression too complex" : "no failure")
            << row.hostile;
        // An ordinary pattern over the same deck still matches.
        const SearchResultPage ordinary =
            search(SearchMode::regex, "a!|text$", SearchField::content, true);
        // "a!" matches every hostile phrase and "text$" the plain one, so all hostile + 1 match.
        EXPECT_EQ(ordinary.totalCount, row.hostile + 1);
    }
}

TEST_F(SearchLimitsTest, PastItsDeadlineASearchFailsWithTheDeadlinesTimeout) {
    storeCatastrophic(1000);
    // A deadline one microsecond in the past, carrying the exception the search must throw.
    const db::SearchDeadline deadline{clock().now() - 1,
                                      std::make_exception_ptr(core::TimeoutException(
                                          30'000'000, "Request 7 timed out after 30000ms"))};
    // The failure is the same whether or not the total is asked for.
    for (const bool includeTotalCount : {true, false}) {
        try {
            dao(SearchMode::regex)
                .search(kDeckA, "(a+)+$", SearchField::both, true, SearchSortField::lastAnswer,
                        SearchSortDirection::asc, 0, includeTotalCount, deadline);
            ADD_FAILURE() << "no failure";
        } catch (const core::TimeoutException& error) {
            EXPECT_STREQ(
                error.what(),
                "TimeoutException after 0:00:30.000000: Request 7 timed out after 30000ms");
        }
    }
    // Without a failure of its own the deadline still fails as a time-out.
    EXPECT_THROW(
        dao(SearchMode::substr)
            .search(kDeckA, "a", SearchField::both, true, SearchSortField::created,
                    SearchSortDirection::asc, 0, true, db::SearchDeadline{clock().now(), {}}),
        core::TimeoutException);

    // The watch is gone: later statements run to their end, with or without a
    // deadline ahead.
    const SearchResultPage next =
        dao(SearchMode::substr)
            .search(kDeckA, "!", SearchField::both, true, SearchSortField::created,
                    SearchSortDirection::asc, 0, true);
    EXPECT_EQ(next.totalCount, 1000);
    const SearchResultPage ahead =
        dao(SearchMode::fuzzy)
            .search(kDeckA, "a!", SearchField::content, true, SearchSortField::created,
                    SearchSortDirection::asc, 1, true,
                    db::SearchDeadline{clock().now() + kSearchMinute, {}});
    // The fixture clock stands still, so the deadline a minute ahead never passes; page 1 is
    // phrases 51 to 100.
    EXPECT_EQ(numbers(ahead), range(51, 100));
    EXPECT_EQ(ahead.totalCount, 1000);
}

// A clock that moves on by `step` at every reading.
class SteppingClock final : public core::Clock {
public:
    SteppingClock(core::UtcMicros start, core::UtcMicros step) : m_start(start), m_step(step) {}
    // Each reading returns the time and then steps: readings 0, 1, 2 give start, start + step,
    // start + 2 × step. The counter is mutable because now() is const.
    core::UtcMicros now() const override { return m_start + m_step * m_readings++; }
    std::int64_t readings() const { return m_readings; }

private:
    core::UtcMicros m_start;
    core::UtcMicros m_step;
    mutable std::int64_t m_readings = 0;
};

// A deadline ahead when the statement starts stops it once the clock passes it.
TEST_F(SearchLimitsTest, ADeadlinePassingMidStatementStopsIt) {
    storeCatastrophic(1000);
    SteppingClock ticking(kSearchNow, kSearchMinute);
    // A second database on the same file with the stepping clock, so only its searches see time
    // move.
    db::MivorDatabase own(db::openMivorDatabaseConnection(path().string()), ticking);
    EXPECT_THROW(
        own.regexSearchDao().search(kDeckA, "(a+)+$", SearchField::content, true,
                                    SearchSortField::created, SearchSortDirection::asc, 0, false,
                                    db::SearchDeadline{kSearchNow + 5 * kSearchMinute, {}}),
        core::TimeoutException);
    // Readings at +0 to +5 minutes: the sixth equals the deadline, which counts as passed, so
    // exactly six readings are taken.
    EXPECT_EQ(ticking.readings(), 6);
}

}  // namespace
}  // namespace mivor::test
