/*
 * Tests the four mivor_*_match SQL functions as they run on the database's own connection. Each
 * takes a value, a query or pattern, and a case flag. A null query, pattern or flag fails the
 * statement with an error naming the argument. A null value gives 0. Only a numeric zero flag
 * ignores case, and non-text values match by their text form. The query cache is checked to follow
 * per-row changes. The helpers run a SELECT and read the integer column v, or catch the error
 * text.
 */
#include "database/search_udfs.h"

#include "core/errors.h"
#include "database/sqlite_exception.h"
#include "database_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivor::test {
namespace {

// The functions as SQL sees them, on the database's own connection.
class SearchUdfsTest : public DatabaseFileTest {
protected:
    // Wraps an expression as "SELECT <sql> AS v" and reads the first row's integer.
    std::int64_t value(const std::string& sql, const db::SqlParams& params = {}) {
        return connection().select("SELECT " + sql + " AS v", params).at(0).integer("v");
    }

    // The caller's SQL must name its result column v.
    std::vector<std::int64_t> column(const std::string& sql) {
        std::vector<std::int64_t> values;
        for (const db::ResultRow& row : connection().select(sql)) {
            values.push_back(row.integer("v"));
        }
        return values;
    }

    // SQLite errors reach here as core::Error, so their what() text is compared directly. "no
    // failure" marks a statement that ran.
    std::string failure(const std::string& sql) {
        try {
            connection().select(sql);
        } catch (const core::Error& error) {
            return error.what();
        }
        return "no failure";
    }
};

// The message names the argument: query for substr, exact and fuzzy, pattern for regex, and
// caseSensitive for the flag.
TEST_F(SearchUdfsTest, NullQueryPatternOrFlagFailsTheStatementNamingTheArgument) {
    struct Case {
        const char* sql;
        const char* text;
    };
    const Case cases[] = {
        {"SELECT mivor_substr_match('a', NULL, 0)",
         "Invalid argument(s) (query): Must not be null"},
        {"SELECT mivor_exact_match('a', NULL, 1)", "Invalid argument(s) (query): Must not be null"},
        {"SELECT mivor_fuzzy_match('a', NULL, 0)", "Invalid argument(s) (query): Must not be null"},
        {"SELECT mivor_regex_match('a', NULL, 0)",
         "Invalid argument(s) (pattern): Must not be null"},
        {"SELECT mivor_substr_match('a', 'a', NULL)",
         "Invalid argument(s) (caseSensitive): Must not be null"},
        {"SELECT mivor_regex_match('a', 'a', NULL)",
         "Invalid argument(s) (caseSensitive): Must not be null"},
        // The arguments are checked before the value, and the query first.
        {"SELECT mivor_fuzzy_match(NULL, NULL, NULL)",
         "Invalid argument(s) (query): Must not be null"},
        {"SELECT mivor_exact_match(NULL, 'a', NULL)",
         "Invalid argument(s) (caseSensitive): Must not be null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure(c.sql), c.text) << c.sql;
    }
    // The connection is usable afterwards and the failure is not repeated.
    EXPECT_EQ(value("mivor_substr_match('abc', 'b', 0)"), 1);
}

// An empty query does not make a null value match; every mode gives 0.
TEST_F(SearchUdfsTest, NullValueGivesZeroInEveryMode) {
    for (const char* function :
         {"mivor_substr_match", "mivor_exact_match", "mivor_regex_match", "mivor_fuzzy_match"}) {
        EXPECT_EQ(value(std::string(function) + "(NULL, '', 0)"), 0) << function;
    }
}

// Integer 0 and 0.0 both ignore case. Any other number, or text such as 'no', counts as case
// sensitive. Ignoring case covers Cyrillic too, as the fuzzy pair with 0 shows.
TEST_F(SearchUdfsTest, OnlyTheNumberZeroIgnoresCase) {
    EXPECT_EQ(value("mivor_exact_match('ABC', 'abc', 0)"), 1);
    EXPECT_EQ(value("mivor_exact_match('ABC', 'abc', 0.0)"), 1);
    EXPECT_EQ(value("mivor_exact_match('ABC', 'abc', 1)"), 0);
    EXPECT_EQ(value("mivor_exact_match('ABC', 'abc', 2)"), 0);
    EXPECT_EQ(value("mivor_exact_match('ABC', 'abc', -1)"), 0);
    EXPECT_EQ(value("mivor_exact_match('ABC', 'abc', 0.5)"), 0);
    EXPECT_EQ(value("mivor_exact_match('ABC', 'abc', 'no')"), 0);
    EXPECT_EQ(value("mivor_substr_match('ПРИВЕТ', 'рив', 2)"), 0);
    EXPECT_EQ(value("mivor_regex_match('ПРИВЕТ', 'рив', 2)"), 0);
    EXPECT_EQ(value("mivor_fuzzy_match('ПРИВЕТ', 'рв', 2)"), 0);
    EXPECT_EQ(value("mivor_fuzzy_match('ПРИВЕТ', 'рв', 0)"), 1);
}

// An integer matches as its decimal digits, a real as its printed form, and a blob as its bytes
// read as text. A number given as the query works the same way. An empty blob, written either way,
// equals the empty query.
TEST_F(SearchUdfsTest, ValuesOfOtherTypesMatchByTheirTextForm) {
    EXPECT_EQ(value("mivor_substr_match(12345, '234', 1)"), 1);
    EXPECT_EQ(value("mivor_exact_match(2.5, '2.5', 1)"), 1);
    EXPECT_EQ(value("mivor_regex_match(X'616263', '^abc$', 1)"), 1);
    EXPECT_EQ(value("mivor_fuzzy_match('a1b', 1, 1)"), 1);
    EXPECT_EQ(value("mivor_exact_match(X'', '', 1)"), 1);
    EXPECT_EQ(value("mivor_exact_match(zeroblob(0), '', 0)"), 1);
    // Bytes that are not UTF-8 read as U+FFFD and fail nothing.
    EXPECT_EQ(value("mivor_substr_match(X'61FF62', 'a' || char(65533) || 'b', 1)"), 1);
}

// Values come in as bound parameters, never spliced into SQL. With case sensitivity on, "SSE" does
// not match "ße". The injection-like text is only matched against, and phrases still exists
// afterwards.
TEST_F(SearchUdfsTest, TextsArriveAsBoundParameters) {
    EXPECT_EQ(value("mivor_substr_match(?, ?, ?)", {"Straße", "SSE", 1}), 0);
    EXPECT_EQ(value("mivor_regex_match(?, ?, ?)", {"x'); DROP TABLE phrases; --", "DROP", 1}), 1);
    EXPECT_EQ(count("phrases"), 0);
    EXPECT_EQ(connection().select("SELECT name FROM sqlite_master WHERE name = 'phrases'").size(),
              1U);
}

// The cache on the query argument must not leak from one row to the next when
// the query or the flag varies per row.
TEST_F(SearchUdfsTest, AQueryOrFlagThatVariesPerRowIsMatchedPerRow) {
    // Row by row: 'b' is in abc (1), 'x' is not (0), 'c' is (1). In the regex case the invalid
    // pattern '(' gives 0 for its row and does not fail the statement.
    EXPECT_EQ(column("SELECT mivor_substr_match(v, q, 0) AS v FROM (SELECT 'abc' AS v, 'b' AS q "
                     "UNION ALL SELECT 'abc', 'x' UNION ALL SELECT 'abc', 'c')"),
              (std::vector<std::int64_t>{1, 0, 1}));
    EXPECT_EQ(column("SELECT mivor_exact_match('ABC', 'abc', f) AS v FROM (SELECT 0 AS f UNION "
                     "ALL SELECT 1 UNION ALL SELECT 0)"),
              (std::vector<std::int64_t>{1, 0, 1}));
    EXPECT_EQ(column("SELECT mivor_regex_match('a-b', p, 1) AS v FROM (SELECT '\\-' AS p UNION "
                     "ALL SELECT '(' UNION ALL SELECT 'b$')"),
              (std::vector<std::int64_t>{1, 0, 1}));
}

// The functions are registered with exactly three arguments, so SQLite itself rejects two.
TEST_F(SearchUdfsTest, FunctionsTakeThreeArgumentsAndStayOutOfSchemaObjects) {
    EXPECT_EQ(failure("SELECT mivor_substr_match('a', 'a')"),
              "wrong number of arguments to function mivor_substr_match()");
    // SQLITE_DIRECTONLY: a view may not call them.
    connection().execute(
        "CREATE VIEW matching AS SELECT mivor_fuzzy_match(content, 'a', 0) AS v FROM phrases");
    // Creating the view succeeds; the refusal comes only when the view is queried.
    EXPECT_EQ(failure("SELECT * FROM matching"), "unsafe use of mivor_fuzzy_match()");
    // Not deterministic: no index may be built on them.
    EXPECT_EQ(failure("CREATE INDEX idx_matching ON phrases (mivor_exact_match(content, 'a', 0))"),
              "non-deterministic functions prohibited in index expressions");
}

}  // namespace
}  // namespace mivor::test
