#pragma once

// Deleting the account on the service, and forgetting the local
// synchronisation state. Neither touches the other's side: deleting the
// account changes nothing locally, and the purge sends nothing. A caller that
// deletes the account purges only after the service confirmed the deletion,
// so a failed deletion keeps every unsynced change.

#include "database/mivor_database.h"
#include "protocol/api_client.h"

#include <asio/awaitable.hpp>

namespace mivor::app {

// Worker thread only. The database and API client must outlive it.
class AccountUseCases {
public:
    AccountUseCases(db::MivorDatabase& database, protocol::ApiClient& api);

    AccountUseCases(const AccountUseCases&) = delete;
    AccountUseCases& operator=(const AccountUseCases&) = delete;

    // Deletes the account on the service (success is status 204). Throws
    // PlainException "deleteAccount failed with status <code>: <body>" and
    // the API client's other failures.
    asio::awaitable<void> deleteAccount();

    // In one transaction deletes every outbox item, the synchronisation
    // cursor and the synchronisation lease, in this order; decks, phrases
    // and statistics stay. Throws the database's failures, writing nothing.
    void purgeSyncData();

private:
    db::MivorDatabase& m_database;
    protocol::ApiClient& m_api;
};

}  // namespace mivor::app
