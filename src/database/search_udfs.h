#pragma once

// The phrase-search SQL functions, each called as name(value, query,
// caseSensitive) and returning 1 or 0:
//   mivor_substr_match  the query occurs in the value
//   mivor_exact_match   the value equals the query
//   mivor_regex_match   the query (named "pattern") is an ECMAScript regular
//                       expression found in the value; an invalid one matches
//                       nothing
//   mivor_fuzzy_match   the query's code units occur in order, gaps without
//                       line terminators
// Comparisons work on UTF-16 code units (core/search_matching.h); values that
// are not text are matched by their textual form, and bytes that are not
// UTF-8 read as U+FFFD.
//
// Arguments: a NULL query (or pattern) or caseSensitive fails the statement
// with ArgumentError "Must not be null" naming "query" ("pattern") or
// "caseSensitive"; after that a NULL value gives 0. The search ignores case
// only when caseSensitive is the number 0 (an INTEGER 0 or REAL 0.0); any
// other value, texts included, is case-sensitive.
//
// Each call site keeps the matcher it built as SQLite auxiliary data on the
// query argument, so a statement whose query and flag are bound parameters
// builds (and for regex compiles) once per call site, not once per row. The
// cache is checked against the query's bytes and the flag on every call, so a
// query that varies per row is still matched correctly.
//
// A regular expression that gives up on a value (the engine hit its match,
// depth or heap limit) does not match it. The functions keep no count of
// such values; a search that wants to stop a pattern that keeps giving up
// arms a RegexGiveUpWatch around its statements.

#include "database/callback_errors.h"

#include <cstdint>

struct sqlite3;

namespace mivor::db {

// What the functions of one connection have done, for tests and diagnostics.
struct SearchUdfCounters {
    // Matchers built (regex: patterns compiled), over all four functions.
    std::uint64_t matchersBuilt = 0;
};

// While it lives, counts the values on which mivor_regex_match gave up in the
// statements of `handle` that run on this thread. Once `allowance` values
// have given up, the statement running fails with PlainException "Regular
// expression too complex". One watch per thread at a time (a nested one
// replaces the outer until it goes). Worker thread only.
class RegexGiveUpWatch {
public:
    RegexGiveUpWatch(sqlite3* handle, std::uint32_t allowance) noexcept;
    ~RegexGiveUpWatch();
    RegexGiveUpWatch(const RegexGiveUpWatch&) = delete;
    RegexGiveUpWatch& operator=(const RegexGiveUpWatch&) = delete;

    // Values given up on so far.
    std::uint32_t gaveUp() const noexcept { return m_gaveUp; }

    // Called by the function: counts one value; throws PlainException once
    // the allowance is used up.
    void count();

    // The watch of this thread for `handle`, or null.
    static RegexGiveUpWatch* current(sqlite3* handle) noexcept;

private:
    sqlite3* m_handle;
    std::uint32_t m_allowance;
    std::uint32_t m_gaveUp = 0;
    RegexGiveUpWatch* m_outer;
};

// Registers the four functions on a freshly opened handle, in the order
// substr, exact, regex, fuzzy: three arguments each, SQLITE_UTF8 |
// SQLITE_DIRECTONLY, not deterministic. A function reports its exceptions
// through `errors` (the statement wrapper rethrows them); `errors` must
// outlive the handle. Throws SqliteException when a registration fails, which
// fails the opening (the next statement tries again).
void registerSearchUdfs(sqlite3* handle, CallbackErrors& errors);

// The same, also counting into `counters` (null: no counting), which must
// outlive the handle.
void registerCountingSearchUdfs(sqlite3* handle, CallbackErrors& errors,
                                SearchUdfCounters* counters);

}  // namespace mivor::db
