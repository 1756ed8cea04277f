#pragma once

// The synchronisation lease in the single-row table sync_locks. It keeps two
// application instances on one file from synchronising at the same time; a
// lease older than 10 minutes is taken over.
//
// Acquire and release are each one synchronous transaction on the worker
// thread, so no other acquire or release of this worker can run between the
// upsert and its read-back: the worker needs no lock of its own for that.

#include "core/clock.h"

#include <cstdint>
#include <string_view>

namespace mivor::db {

class DatabaseConnection;

class SyncLockDao {
public:
    // A lease at least this old is taken over, in microseconds (10 minutes).
    static constexpr std::int64_t kTakeoverAgeMicros = 600'000'000;

    // `clock` gives the lease times; it must outlive the DAO.
    SyncLockDao(DatabaseConnection& connection, const core::Clock& clock);

    // True when `holderId` holds the lease afterwards: it was free, held by
    // `holderId` already (acquired_at is then kept), or at least
    // kTakeoverAgeMicros old. Throws database failures (rolled back).
    bool acquireLock(std::string_view holderId);

    // Gives the lease up if `holderId` holds it; a lease taken over since stays.
    void releaseLock(std::string_view holderId);

    // Deletes every row, without a transaction of its own.
    void deleteAll();

private:
    DatabaseConnection& m_connection;
    const core::Clock& m_clock;
};

}  // namespace mivor::db
