#include "database/search_udfs.h"

// The four search functions share one body, parameterised by the matcher.
// SQLite hands the texts over as UTF-8 (the functions are registered for
// SQLITE_UTF8, so no conversion happens on its side). The matchers take it as
// it is: substring, exact and fuzzy compare the UTF-8 itself wherever that
// gives the UTF-16 result, regex widens only the values that hold what every
// match needs (core::Utf8TextMatcher, Utf8FuzzyMatcher, Utf8RegexMatcher),
// into a buffer that lives with the cached matcher. A row costs no allocation
// once the buffers have grown to the longest value.
//
// The cache is SQLite auxiliary data on argument 1. SQLite keeps it between
// the rows of one statement when the argument is constant there (a literal or
// a bound parameter) and drops it at reset or finalize; the entry also
// remembers the query's bytes and the flag and is rebuilt when they differ.
// sqlite3_set_auxdata may destroy the data at once (out of memory), so a
// fresh matcher is used first and handed to SQLite last.

#include "core/errors.h"
#include "core/search_matching.h"
#include "database/sqlite_exception.h"

#include <sqlite3.h>

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

namespace mivor::db {

namespace {

thread_local RegexGiveUpWatch* tGiveUpWatch = nullptr;

struct FunctionContext {
    CallbackErrors& errors;
    SearchUdfCounters* counters;
    const char* queryName;  // the second argument's name in the null failure
};

using RegexFunctionMatcher = core::Utf8RegexMatcher;
using FuzzyFunctionMatcher = core::Utf8FuzzyMatcher;

template <core::Utf8TextMatcher::Kind kKind>
class TextFunctionMatcher : public core::Utf8TextMatcher {
public:
    TextFunctionMatcher(std::string_view query, bool caseSensitive)
        : Utf8TextMatcher(kKind, query, caseSensitive) {}
};

using SubstrFunctionMatcher = TextFunctionMatcher<core::Utf8TextMatcher::Kind::substring>;
using ExactFunctionMatcher = TextFunctionMatcher<core::Utf8TextMatcher::Kind::exact>;

// A value's text form as SQLite gives it (numbers rendered, blobs as their
// bytes). Never null for a non-NULL value unless SQLite ran out of memory.
std::string_view textOf(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (text == nullptr) {
        throw std::bad_alloc();
    }
    return {text, static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

// Only the number zero asks to ignore case.
bool isCaseSensitive(sqlite3_value* flag) {
    switch (sqlite3_value_type(flag)) {
        case SQLITE_INTEGER:
            return sqlite3_value_int64(flag) != 0;
        case SQLITE_FLOAT:
            return sqlite3_value_double(flag) != 0.0;
        default:
            return true;
    }
}

template <typename Matcher>
class CachedMatcher {
public:
    CachedMatcher(std::string_view query, bool caseSensitive)
        : m_query(query), m_caseSensitive(caseSensitive), m_matcher(query, caseSensitive) {}

    bool fits(std::string_view query, bool caseSensitive) const noexcept {
        return caseSensitive == m_caseSensitive && query == m_query;
    }

    bool matches(std::string_view value) { return m_matcher.matches(value); }

    core::EcmaSearchResult find(std::string_view value) { return m_matcher.find(value); }

    static void destroy(void* cached) noexcept { delete static_cast<CachedMatcher*>(cached); }

private:
    std::string m_query;  // argument 1's bytes, as received
    bool m_caseSensitive;
    Matcher m_matcher;
};

template <typename Matcher>
void matchFunction(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) noexcept {
    auto& function = *static_cast<FunctionContext*>(sqlite3_user_data(context));
    try {
        if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
            throw core::ArgumentError("Must not be null", function.queryName);
        }
        if (sqlite3_value_type(argv[2]) == SQLITE_NULL) {
            throw core::ArgumentError("Must not be null", "caseSensitive");
        }
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            sqlite3_result_int(context, 0);
            return;
        }
        const bool caseSensitive = isCaseSensitive(argv[2]);
        const std::string_view query = textOf(argv[1]);
        const std::string_view value = textOf(argv[0]);

        using Cached = CachedMatcher<Matcher>;
        auto* cached = static_cast<Cached*>(sqlite3_get_auxdata(context, 1));
        std::unique_ptr<Cached> fresh;
        if (cached == nullptr || !cached->fits(query, caseSensitive)) {
            fresh = std::make_unique<Cached>(query, caseSensitive);
            cached = fresh.get();
            if (function.counters != nullptr) {
                ++function.counters->matchersBuilt;
            }
        }
        bool found = false;
        if constexpr (std::is_same_v<Matcher, RegexFunctionMatcher>) {
            const core::EcmaSearchResult result = cached->find(value);
            found = result == core::EcmaSearchResult::found;
            if (result == core::EcmaSearchResult::gaveUp) {
                if (RegexGiveUpWatch* watch =
                        RegexGiveUpWatch::current(sqlite3_context_db_handle(context))) {
                    // May end the statement; the matcher then goes with it.
                    watch->count();
                }
            }
        } else {
            found = cached->matches(value);
        }
        if (fresh) {
            sqlite3_set_auxdata(context, 1, fresh.release(), &Cached::destroy);
        }
        sqlite3_result_int(context, found ? 1 : 0);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception& error) {
        function.errors.capture();
        sqlite3_result_error(context, error.what(), -1);
    } catch (...) {
        function.errors.capture();
        sqlite3_result_error(context, "Unknown failure in a search function", -1);
    }
}

void destroyContext(void* context) noexcept {
    delete static_cast<FunctionContext*>(context);
}

void registerOne(sqlite3* handle, const char* name, const char* queryName,
                 void (*body)(sqlite3_context*, int, sqlite3_value**), CallbackErrors& errors,
                 SearchUdfCounters* counters) {
    auto context = std::make_unique<FunctionContext>(FunctionContext{errors, counters, queryName});
    // SQLite owns the context from here on and destroys it with the function,
    // also when the registration fails.
    const int rc =
        sqlite3_create_function_v2(handle, name, 3, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                   context.release(), body, nullptr, nullptr, &destroyContext);
    checkSqlite(rc, handle);
}

}  // namespace

RegexGiveUpWatch::RegexGiveUpWatch(sqlite3* handle, std::uint32_t allowance) noexcept
    : m_handle(handle), m_allowance(allowance), m_outer(tGiveUpWatch) {
    tGiveUpWatch = this;
}

RegexGiveUpWatch::~RegexGiveUpWatch() {
    tGiveUpWatch = m_outer;
}

void RegexGiveUpWatch::count() {
    ++m_gaveUp;
    if (m_gaveUp >= m_allowance) {
        throw core::PlainException("Regular expression too complex");
    }
}

RegexGiveUpWatch* RegexGiveUpWatch::current(sqlite3* handle) noexcept {
    return tGiveUpWatch != nullptr && tGiveUpWatch->m_handle == handle ? tGiveUpWatch : nullptr;
}

void registerCountingSearchUdfs(sqlite3* handle, CallbackErrors& errors,
                                SearchUdfCounters* counters) {
    registerOne(handle, "mivor_substr_match", "query", &matchFunction<SubstrFunctionMatcher>,
                errors, counters);
    registerOne(handle, "mivor_exact_match", "query", &matchFunction<ExactFunctionMatcher>, errors,
                counters);
    registerOne(handle, "mivor_regex_match", "pattern", &matchFunction<RegexFunctionMatcher>,
                errors, counters);
    registerOne(handle, "mivor_fuzzy_match", "query", &matchFunction<FuzzyFunctionMatcher>, errors,
                counters);
}

void registerSearchUdfs(sqlite3* handle, CallbackErrors& errors) {
    registerCountingSearchUdfs(handle, errors, nullptr);
}

}  // namespace mivor::db
