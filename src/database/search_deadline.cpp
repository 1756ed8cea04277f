/*
 * Stops long SQLite searches at a time limit. A watch installs a progress handler on the
 * connection for its lifetime, and the handler interrupts the running statement once the clock
 * reaches the deadline. throwDeadlineFailure then raises the deadline's own failure, or a
 * TimeoutException.
 */
#include "database/search_deadline.h"

#include "core/errors.h"

#include <sqlite3.h>

namespace mivor::db {

DeadlineWatch::DeadlineWatch(sqlite3* handle, const core::Clock& clock, SearchDeadline deadline)
    : m_handle(handle), m_clock(clock), m_deadline(std::move(deadline)) {
    // SQLite calls onProgress about every kStepsBetweenChecks VM steps, with this as context. A
    // nonzero return interrupts the statement.
    sqlite3_progress_handler(m_handle, kStepsBetweenChecks, &DeadlineWatch::onProgress, this);
}

DeadlineWatch::~DeadlineWatch() {
    // Removing the handler stops later statements from calling into a destroyed watch.
    sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
}

void throwDeadlineFailure(const SearchDeadline& deadline) {
    if (deadline.failure) {
        std::rethrow_exception(deadline.failure);
    }
    throw core::TimeoutException(0, "Search stopped at its deadline");
}

void DeadlineWatch::throwFailure() const {
    throwDeadlineFailure(m_deadline);
}

int DeadlineWatch::onProgress(void* watch) noexcept {
    auto& self = *static_cast<DeadlineWatch*>(watch);
    // m_stopped latches: after the deadline, the clock is not read again and every later call
    // returns 1.
    if (!self.m_stopped) {
        try {
            self.m_stopped = self.m_clock.now() >= self.m_deadline.at;
        } catch (...) {
            // A clock that cannot tell the time does not stop a search.
        }
    }
    return self.m_stopped ? 1 : 0;
}

}  // namespace mivor::db
