#pragma once

// SQLite calls back into our code (trace hook, SQL functions, progress
// handler) from inside its C frames, which no C++ exception may cross. A
// callback catches everything and hands it here; the statement wrapper
// rethrows it once sqlite3_step has returned.

#include <exception>

namespace mivor::db {

class CallbackErrors {
public:
    // Keeps the exception being handled; call only inside a catch block. The
    // first one wins until it is rethrown.
    void capture() noexcept;

    bool pending() const noexcept { return static_cast<bool>(m_pending); }

    // Rethrows and forgets the kept exception, if any.
    void rethrowPending();

private:
    std::exception_ptr m_pending;
};

}  // namespace mivor::db
