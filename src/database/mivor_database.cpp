#include "database/mivor_database.h"

#include "core/errors.h"
#include "database/outbox_dao.h"
#include "database/sync_lock_dao.h"
#include "database/sync_metadata_dao.h"

namespace mivor::db {

MivorDatabase::MivorDatabase(std::unique_ptr<DatabaseConnection> connection,
                             const core::Clock& clock)
    : m_connection(std::move(connection)), m_clock(clock) {
    if (!m_connection) {
        throw core::ArgumentError("A database needs a connection", "connection");
    }
}

MivorDatabase::~MivorDatabase() = default;

OutboxDao& MivorDatabase::outboxDao() {
    if (!m_outboxDao) {
        m_outboxDao = std::make_unique<OutboxDao>(*m_connection);
    }
    return *m_outboxDao;
}

SyncLockDao& MivorDatabase::syncLockDao() {
    if (!m_syncLockDao) {
        m_syncLockDao = std::make_unique<SyncLockDao>(*m_connection, m_clock);
    }
    return *m_syncLockDao;
}

SyncMetadataDao& MivorDatabase::syncMetadataDao() {
    if (!m_syncMetadataDao) {
        m_syncMetadataDao = std::make_unique<SyncMetadataDao>(*m_connection);
    }
    return *m_syncMetadataDao;
}

}  // namespace mivor::db
