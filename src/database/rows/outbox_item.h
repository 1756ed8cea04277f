#pragma once

// One queued local change waiting to be pushed, and the outbox value set.

#include "core/utc_time.h"
#include "database/rows/value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mivor::db {

struct OutboxesCompanion;

struct OutboxItem {
    std::string mutationUuid;
    std::string objectUuid;
    // "deck", "phrase" or "persisted_monthly_stat".
    std::string objectType;
    // The object as the proto3 JSON of its service message.
    std::string objectData;
    // 0 for an object not yet known to the service.
    std::int64_t baseVersion = 0;
    core::UtcMicros queuedAt = 0;
    std::optional<core::UtcMicros> retryAfter;
    std::int64_t attemptCount = 0;
    // A push-item status number, 0 to 7.
    std::optional<std::int64_t> lastAttemptStatus;
    std::optional<std::string> lastAttemptMessage;

    // Every column present.
    OutboxesCompanion toCompanion() const;

    friend bool operator==(const OutboxItem&, const OutboxItem&) = default;
};

struct OutboxesCompanion {
    Value<std::string> mutationUuid;
    Value<std::string> objectUuid;
    Value<std::string> objectType;
    Value<std::string> objectData;
    Value<std::int64_t> baseVersion;
    Value<core::UtcMicros> queuedAt;
    Value<std::optional<core::UtcMicros>> retryAfter;
    Value<std::int64_t> attemptCount;
    Value<std::optional<std::int64_t>> lastAttemptStatus;
    Value<std::optional<std::string>> lastAttemptMessage;
    Value<std::int64_t> rowid;

    // The insert form: the required columns given, the others absent.
    static OutboxesCompanion insert(std::string mutationUuid, std::string objectUuid,
                                    std::string objectType, std::string objectData,
                                    std::int64_t baseVersion, core::UtcMicros queuedAt);

    // Throws ArgumentError when objectType, objectData or baseVersion is absent.
    void validateForInsert() const;

    std::string toString() const;

    friend bool operator==(const OutboxesCompanion&, const OutboxesCompanion&) = default;
};

}  // namespace mivor::db
