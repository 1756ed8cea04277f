#pragma once

// A time limit for a read-only search statement. A user's regular expression
// runs once per row on the worker's only thread, so a slow pattern over a
// large deck would hold every other request up; past its deadline the
// statement is interrupted (SQLite's progress handler) and the search fails
// with the deadline's own failure, normally the request budget's time-out.
// This is the one place where work is cancelled instead of left to finish:
// a read-only statement leaves nothing half-done, and its late result would
// be dropped anyway.

#include "core/clock.h"
#include "core/utc_time.h"
#include "database/database_connection.h"
#include "database/sqlite_exception.h"

#include <exception>
#include <optional>
#include <utility>

struct sqlite3;

namespace mivor::db {

struct SearchDeadline {
    // The instant, on the database's clock, past which statements stop.
    core::UtcMicros at = 0;
    // Thrown, as is, by a search stopped at the deadline (the request budget's
    // TimeoutException). A null pointer gives core::TimeoutException with a
    // zero duration and "Search stopped at its deadline".
    std::exception_ptr failure;
};

// Throws the deadline's failure (see SearchDeadline::failure).
[[noreturn]] void throwDeadlineFailure(const SearchDeadline& deadline);

// Watches the connection's statements while it lives: once the clock reads
// at or past the deadline, the statement that is running (and any later one)
// is interrupted. The destructor removes the progress handler, so statements
// after it run unbounded. The connection has no other progress handler; one
// watch at a time.
class DeadlineWatch {
public:
    // SQLite virtual-machine steps between two looks at the clock. One step is
    // far shorter than a search function call, which its match limit bounds.
    static constexpr int kStepsBetweenChecks = 256;

    DeadlineWatch(sqlite3* handle, const core::Clock& clock, SearchDeadline deadline);
    ~DeadlineWatch();
    DeadlineWatch(const DeadlineWatch&) = delete;
    DeadlineWatch& operator=(const DeadlineWatch&) = delete;

    // Whether this watch interrupted a statement.
    bool stopped() const noexcept { return m_stopped; }

    // Throws the deadline's failure.
    [[noreturn]] void throwFailure() const;

private:
    static int onProgress(void* watch) noexcept;

    sqlite3* m_handle;
    const core::Clock& m_clock;
    SearchDeadline m_deadline;
    bool m_stopped = false;
};

// Runs `body` (statements on `connection`) under the deadline, if any. A
// statement interrupted by it makes the call throw the deadline's failure;
// every other exception passes unchanged.
template <typename Body>
decltype(auto) runBeforeDeadline(DatabaseConnection& connection, const core::Clock& clock,
                                 const std::optional<SearchDeadline>& deadline, Body&& body) {
    if (!deadline) {
        return std::forward<Body>(body)();
    }
    const DeadlineWatch watch(connection.rawHandle(), clock, *deadline);
    try {
        return std::forward<Body>(body)();
    } catch (const SqliteException&) {
        if (watch.stopped()) {
            watch.throwFailure();
        }
        throw;
    }
}

}  // namespace mivor::db
