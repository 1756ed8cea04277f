/*
 * Keeps the lease in row 1 of sync_locks: acquiring is a conditional upsert followed by a
 * read-back of the holder, and releasing is a delete matched on the holder, each in its own
 * transaction.
 */
#include "database/sync_lock_dao.h"

#include "database/database_connection.h"

#include <string>

namespace mivor::db {

SyncLockDao::SyncLockDao(DatabaseConnection& connection, const core::Clock& clock)
    : m_connection(connection), m_clock(clock) {}

bool SyncLockDao::acquireLock(std::string_view holderId) {
    return m_connection.transaction([&] {
        const core::UtcMicros now = m_clock.now();
        // The update runs only when the stored lease is old enough. With now at 1,000,000,000 µs,
        // a lease acquired at 400,000,000 or earlier is taken over and one acquired at 400,000,001
        // stays, even when the holder is the same.
        m_connection.execute(
            "INSERT INTO sync_locks (id, holder_id, acquired_at) VALUES (1, ?, ?) "
            "ON CONFLICT(id) DO UPDATE SET holder_id = excluded.holder_id, "
            "acquired_at = excluded.acquired_at WHERE sync_locks.acquired_at <= ?",
            {holderId, now, now - kTakeoverAgeMicros});
        const auto row = m_connection.selectFirst("SELECT holder_id FROM sync_locks WHERE id = 1");
        return row && row->text("holder_id") == holderId;
    });
}

void SyncLockDao::releaseLock(std::string_view holderId) {
    m_connection.transaction(
        [&] { m_connection.execute("DELETE FROM sync_locks WHERE holder_id = ?", {holderId}); });
}

void SyncLockDao::deleteAll() {
    m_connection.execute("DELETE FROM sync_locks");
}

}  // namespace mivor::db
