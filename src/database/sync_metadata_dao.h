#pragma once

// The pull cursor in the single-row table sync_metadatas.

#include "core/utc_time.h"

#include <optional>

namespace mivor::db {

class DatabaseConnection;

class SyncMetadataDao {
public:
    explicit SyncMetadataDao(DatabaseConnection& connection);

    // last_synced_at of row 1, or none before the first pull.
    std::optional<core::UtcMicros> getLastSyncedAt();

    // Stores `time` in row 1, inserting the row when missing. One statement, so
    // it joins the caller's transaction.
    void upsertLastSyncedAt(core::UtcMicros time);

    // Deletes every row, without a transaction of its own.
    void deleteAll();

private:
    DatabaseConnection& m_connection;
};

}  // namespace mivor::db
