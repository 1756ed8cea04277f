#pragma once

// The outbox: local changes of decks, phrases and monthly statistics waiting
// to be pushed, at most one per object. Runs on the worker thread, on the
// caller's transaction when there is one.

#include "core/utc_time.h"
#include "database/rows/outbox_item.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::db {

class DatabaseConnection;
class MivorDatabase;

class OutboxDao {
public:
    // A send batch holds at most this many items.
    static constexpr std::int64_t kBatchSize = 100;
    // An item with this many attempts or more is no longer sent.
    static constexpr std::int64_t kMaxAttempts = 10;

    explicit OutboxDao(DatabaseConnection& connection);

    // Plain INSERT of every field. Throws SqliteException when the mutation or
    // the object is already queued.
    void insert(const OutboxItem& item);

    // The item queued for the object, or none.
    std::optional<OutboxItem> getByObjectUuid(std::string_view objectUuid);

    // Delete the matching item; nothing when there is none.
    void deleteByObjectUuid(std::string_view objectUuid);
    void deleteByMutationUuid(std::string_view mutationUuid);

    // Sets the four attempt columns of that mutation (absent values store
    // NULL); an unknown mutation changes nothing.
    void updateAttemptInfo(std::string_view mutationUuid, std::optional<core::UtcMicros> retryAfter,
                           std::int64_t attemptCount, std::optional<std::int64_t> lastAttemptStatus,
                           std::optional<std::string> lastAttemptMessage);

    // Sets the base version and the object data of that mutation, leaving its
    // queue time and attempt columns; an unknown mutation changes nothing.
    void rebase(std::string_view mutationUuid, std::int64_t baseVersion,
                const std::string& objectData);

    // At most kBatchSize items due at `now` (no retry time, or one not after
    // `now`) with fewer than kMaxAttempts attempts, oldest queue time first.
    std::vector<OutboxItem> getItemsToSend(core::UtcMicros now);

    // In one transaction (a savepoint inside the caller's): the items with
    // kMaxAttempts attempts or more, then their DELETE when there are any.
    // Returns exactly the removed items.
    std::vector<OutboxItem> deleteExceededAttempts();

    // Likewise for the items queued strictly before `cutoff`.
    std::vector<OutboxItem> deleteStaleItems(core::UtcMicros cutoff);

    // Deletes, in one statement, the items queued strictly before `cutoff`
    // that the service has refused at least once (attempt count 1 or more);
    // a change it never saw stays queued whatever its age, since a replaced
    // item keeps its first queue time and one run sends only so many.
    // Returns exactly the removed items, oldest queue time first.
    std::vector<OutboxItem> deleteStaleRefusedItems(core::UtcMicros cutoff);

    // The earliest queue time, or none for an empty outbox.
    std::optional<core::UtcMicros> oldestQueuedAt();

    // Empties the outbox (no transaction of its own).
    void deleteAll();

private:
    DatabaseConnection& m_connection;
};

// Queues `item` in its own transaction (a savepoint inside the caller's). A
// first change of the object is inserted as given; a further one replaces the
// queued item, keeping its queuedAt and resetting attempts, retry time, status
// and message. Throws StateError "Attempting to insertOrReplace with the same
// mutation_uuid (<m>) and object_uuid (<o>). This indicates a logic error."
// when the queued item has the same mutation; the queued item then stays.
void insertOrReplace(MivorDatabase& database, const OutboxItem& item);

}  // namespace mivor::db
