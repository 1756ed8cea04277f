/*
 * Converts outbox rows to and from their value sets. toCompanion copies all ten data columns of an
 * OutboxItem into an OutboxesCompanion, and insert builds the form in which only the six required
 * columns are present. validateForInsert checks three of those columns before an insert, and
 * toString renders every value, present or absent, through CompanionText, ending with rowid.
 */
#include "database/rows/outbox_item.h"

#include "database/rows/companion_text.h"

#include <utility>

namespace mivor::db {

// rowid is left absent, so the companion carries the row's data columns but no row identity.
OutboxesCompanion OutboxItem::toCompanion() const {
    OutboxesCompanion companion;
    companion.mutationUuid = mutationUuid;
    companion.objectUuid = objectUuid;
    companion.objectType = objectType;
    companion.objectData = objectData;
    companion.baseVersion = baseVersion;
    companion.queuedAt = queuedAt;
    companion.retryAfter = retryAfter;
    companion.attemptCount = attemptCount;
    companion.lastAttemptStatus = lastAttemptStatus;
    companion.lastAttemptMessage = lastAttemptMessage;
    return companion;
}

// retryAfter, attemptCount, lastAttemptStatus, lastAttemptMessage and rowid stay absent, so this
// form writes none of them.
OutboxesCompanion OutboxesCompanion::insert(std::string mutationUuid, std::string objectUuid,
                                            std::string objectType, std::string objectData,
                                            std::int64_t baseVersion, core::UtcMicros queuedAt) {
    OutboxesCompanion companion;
    companion.mutationUuid = std::move(mutationUuid);
    companion.objectUuid = std::move(objectUuid);
    companion.objectType = std::move(objectType);
    companion.objectData = std::move(objectData);
    companion.baseVersion = baseVersion;
    companion.queuedAt = queuedAt;
    return companion;
}

// mutationUuid, objectUuid and queuedAt are not checked here, and the checks run in this order, so
// the first absent column of the three named is the one the error reports.
void OutboxesCompanion::validateForInsert() const {
    requirePresent(objectType, "OutboxesCompanion", "objectType");
    requirePresent(objectData, "OutboxesCompanion", "objectData");
    requirePresent(baseVersion, "OutboxesCompanion", "baseVersion");
}

std::string OutboxesCompanion::toString() const {
    return CompanionText("OutboxesCompanion")
        .field("mutationUuid", mutationUuid)
        .field("objectUuid", objectUuid)
        .field("objectType", objectType)
        .field("objectData", objectData)
        .field("baseVersion", baseVersion)
        .field("queuedAt", queuedAt)
        .field("retryAfter", retryAfter)
        .field("attemptCount", attemptCount)
        .field("lastAttemptStatus", lastAttemptStatus)
        .field("lastAttemptMessage", lastAttemptMessage)
        .finish(rowid);
}

}  // namespace mivor::db
