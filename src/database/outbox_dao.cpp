/*
 * Reads and writes the outboxes table, where each queued change is found by its mutation or object
 * UUID. Those UUIDs reach SQL as SqlValue::uuid values. Selections become OutboxItem values
 * through readItems. The purges for attempts and for age select and then delete inside one
 * transaction, while the purge of refused items uses a single DELETE … RETURNING. insertOrReplace,
 * a free function over MivorDatabase, keeps at most one item per object: it deletes the queued
 * mutation and inserts the new one with the old queue time.
 */
#include "database/outbox_dao.h"

#include "core/errors.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "database/typed_rows.h"
#include "database/uuid_converter.h"

#include <algorithm>

namespace mivor::db {

namespace {

// Rows are converted in order, one item per row, so the reserve covers the whole result.
std::vector<OutboxItem> readItems(const std::vector<ResultRow>& rows) {
    std::vector<OutboxItem> items;
    items.reserve(rows.size());
    for (const ResultRow& row : rows) {
        items.push_back(readOutboxItem(row));
    }
    return items;
}

}  // namespace

OutboxDao::OutboxDao(DatabaseConnection& connection) : m_connection(connection) {}

void OutboxDao::insert(const OutboxItem& item) {
    insertRow(m_connection, item.toCompanion());
}

std::optional<OutboxItem> OutboxDao::getByObjectUuid(std::string_view objectUuid) {
    // Only the first row is read. The header allows one queued item per object, since insert
    // throws when the object is already queued.
    const auto row = m_connection.selectFirst("SELECT * FROM outboxes WHERE object_uuid = ?",
                                              {SqlValue::uuid(objectUuid)});
    if (!row) {
        return std::nullopt;
    }
    return readOutboxItem(*row);
}

void OutboxDao::deleteByObjectUuid(std::string_view objectUuid) {
    m_connection.execute("DELETE FROM outboxes WHERE object_uuid = ?",
                         {SqlValue::uuid(objectUuid)});
}

void OutboxDao::deleteByMutationUuid(std::string_view mutationUuid) {
    m_connection.execute("DELETE FROM outboxes WHERE mutation_uuid = ?",
                         {SqlValue::uuid(mutationUuid)});
}

void OutboxDao::updateAttemptInfo(std::string_view mutationUuid,
                                  std::optional<core::UtcMicros> retryAfter,
                                  std::int64_t attemptCount,
                                  std::optional<std::int64_t> lastAttemptStatus,
                                  std::optional<std::string> lastAttemptMessage) {
    // Absent optionals bind as NULL. A cleared retry time therefore makes the item due again in
    // getItemsToSend, as long as its attempt count stays below kMaxAttempts.
    m_connection.execute(
        "UPDATE outboxes SET retry_after = ?, attempt_count = ?, last_attempt_status = ?, "
        "last_attempt_message = ? WHERE mutation_uuid = ?",
        {retryAfter, attemptCount, lastAttemptStatus, lastAttemptMessage,
         SqlValue::uuid(mutationUuid)});
}

void OutboxDao::rebase(std::string_view mutationUuid, std::int64_t baseVersion,
                       const std::string& objectData) {
    m_connection.execute(
        "UPDATE outboxes SET base_version = ?, object_data = ? WHERE mutation_uuid = ?",
        {baseVersion, objectData, SqlValue::uuid(mutationUuid)});
}

std::vector<OutboxItem> OutboxDao::getItemsToSend(core::UtcMicros now) {
    // A NULL retry_after counts as due. Ordering by queued_at keeps a replaced item in its old
    // place, because insertOrReplace carries the old queue time over.
    return readItems(m_connection.select(
        "SELECT * FROM outboxes WHERE (retry_after IS NULL OR retry_after <= ?) AND "
        "attempt_count < ? ORDER BY queued_at ASC LIMIT ?",
        {now, kMaxAttempts, kBatchSize}));
}

std::vector<OutboxItem> OutboxDao::deleteExceededAttempts() {
    // The select and the delete share one transaction and the same condition, so the rows deleted
    // are the rows returned.
    return m_connection.transaction([&] {
        std::vector<OutboxItem> items = readItems(
            m_connection.select("SELECT * FROM outboxes WHERE attempt_count >= ?", {kMaxAttempts}));
        // When nothing matched, the DELETE is skipped and the call writes nothing.
        if (!items.empty()) {
            m_connection.execute("DELETE FROM outboxes WHERE attempt_count >= ?", {kMaxAttempts});
        }
        return items;
    });
}

std::vector<OutboxItem> OutboxDao::deleteStaleItems(core::UtcMicros cutoff) {
    return m_connection.transaction([&] {
        std::vector<OutboxItem> items =
            readItems(m_connection.select("SELECT * FROM outboxes WHERE queued_at < ?", {cutoff}));
        if (!items.empty()) {
            m_connection.execute("DELETE FROM outboxes WHERE queued_at < ?", {cutoff});
        }
        return items;
    });
}

std::vector<OutboxItem> OutboxDao::deleteStaleRefusedItems(core::UtcMicros cutoff) {
    // RETURNING hands back the deleted rows from the same statement, so no
    // transaction is needed to keep a selection and its deletion together.
    std::vector<OutboxItem> items = readItems(m_connection.select(
        "DELETE FROM outboxes WHERE queued_at < ? AND attempt_count >= ? RETURNING *",
        {cutoff, std::int64_t{1}}));
    // The order of the rows RETURNING hands back is not promised, so they are sorted by queue
    // time. stable_sort keeps their returned order among equal times.
    std::stable_sort(items.begin(), items.end(), [](const OutboxItem& a, const OutboxItem& b) {
        return a.queuedAt < b.queuedAt;
    });
    return items;
}

std::optional<core::UtcMicros> OutboxDao::oldestQueuedAt() {
    // MIN over an empty table still yields one row holding NULL. at(0) therefore always finds a
    // row, and optionalInteger gives none for an empty outbox.
    return m_connection.select("SELECT MIN(queued_at) AS oldest FROM outboxes")
        .at(0)
        .optionalInteger("oldest");
}

void OutboxDao::deleteAll() {
    m_connection.execute("DELETE FROM outboxes");
}

void insertOrReplace(MivorDatabase& database, const OutboxItem& item) {
    OutboxDao& outbox = database.outboxDao();
    // The look-up, delete and insert run as one transaction. A throw, the StateError included,
    // rolls them all back and leaves the queued item as it was.
    database.transaction([&] {
        const std::optional<OutboxItem> queued = outbox.getByObjectUuid(item.objectUuid);
        if (!queued) {
            outbox.insert(item);
            return;
        }
        // Compared as stored bytes: the caller's text may differ in case or hyphens.
        if (UuidConverter::toBytes(queued->mutationUuid) ==
            UuidConverter::toBytes(item.mutationUuid)) {
            throw core::StateError("Attempting to insertOrReplace with the same mutation_uuid (" +
                                   item.mutationUuid + ") and object_uuid (" + item.objectUuid +
                                   "). This indicates a logic error.");
        }
        // Deleting the queued mutation first frees the object's slot. Without it, the insert would
        // fail because the object is already queued.
        outbox.deleteByMutationUuid(queued->mutationUuid);
        // Example: an item queued at 5 with 3 attempts and a retry time is replaced by a new
        // mutation. The new row keeps queued_at 5 and has 0 attempts, with NULL retry time, status
        // and message.
        outbox.insert(OutboxItem{item.mutationUuid, item.objectUuid, item.objectType,
                                 item.objectData, item.baseVersion, queued->queuedAt, std::nullopt,
                                 0, std::nullopt, std::nullopt});
    });
}

}  // namespace mivor::db
