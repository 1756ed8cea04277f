/*
 * Forwards account deletion to the API client and purges the outbox, synchronisation metadata and
 * lock tables in one database transaction; neither method calls the other.
 */
#include "application/usecases/account_use_cases.h"

#include "database/outbox_dao.h"
#include "database/sync_lock_dao.h"
#include "database/sync_metadata_dao.h"

namespace mivor::app {

AccountUseCases::AccountUseCases(db::MivorDatabase& database, protocol::ApiClient& api)
    : m_database(database), m_api(api) {}

asio::awaitable<void> AccountUseCases::deleteAccount() {
    co_await m_api.deleteAccount();
}

void AccountUseCases::purgeSyncData() {
    // One transaction over the three deletes, so the purge is applied as a single unit.
    m_database.transaction([this] {
        m_database.outboxDao().deleteAll();
        m_database.syncMetadataDao().deleteAll();
        m_database.syncLockDao().deleteAll();
    });
}

}  // namespace mivor::app
