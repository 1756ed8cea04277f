/*
 * Reads and writes the single pull-cursor row, id 1, of sync_metadatas.
 */
#include "database/sync_metadata_dao.h"

#include "database/database_connection.h"
#include "database/typed_rows.h"

namespace mivor::db {

SyncMetadataDao::SyncMetadataDao(DatabaseConnection& connection) : m_connection(connection) {}

std::optional<core::UtcMicros> SyncMetadataDao::getLastSyncedAt() {
    const auto row = m_connection.selectFirst("SELECT * FROM sync_metadatas WHERE id = 1");
    if (!row) {
        return std::nullopt;
    }
    // last_synced_at is read as a required integer, so none is returned only when row 1 itself is
    // missing.
    return readSyncMetadata(*row).lastSyncedAt;
}

void SyncMetadataDao::upsertLastSyncedAt(core::UtcMicros time) {
    // The given time replaces the stored one whether it is earlier or later.
    m_connection.execute(
        "INSERT INTO sync_metadatas (id, last_synced_at) VALUES (1, ?) "
        "ON CONFLICT(id) DO UPDATE SET last_synced_at = excluded.last_synced_at",
        {time});
}

void SyncMetadataDao::deleteAll() {
    m_connection.execute("DELETE FROM sync_metadatas");
}

}  // namespace mivor::db
