#pragma once

// Per deck and UTC calendar month: the study record shared with the service.

#include "core/utc_time.h"
#include "database/rows/value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mivor::db {

struct PersistedMonthlyStatsCompanion;

struct PersistedMonthlyStat {
    std::string persistedMonthlyStatUuid;
    std::string deckUuid;
    // UTC calendar month, "YYYYMM".
    std::string month;
    std::int64_t nAnswers = 0;
    std::int64_t sessionDurationSeconds = 0;
    core::UtcMicros createdAt = 0;
    std::int64_t version = 1;
    std::optional<core::UtcMicros> updatedAt;

    // Every column present.
    PersistedMonthlyStatsCompanion toCompanion() const;

    friend bool operator==(const PersistedMonthlyStat&, const PersistedMonthlyStat&) = default;
};

struct PersistedMonthlyStatsCompanion {
    Value<std::string> persistedMonthlyStatUuid;
    Value<std::string> deckUuid;
    Value<std::string> month;
    Value<std::int64_t> nAnswers;
    Value<std::int64_t> sessionDurationSeconds;
    Value<core::UtcMicros> createdAt;
    Value<std::int64_t> version;
    Value<std::optional<core::UtcMicros>> updatedAt;
    Value<std::int64_t> rowid;

    // The insert form: record, deck, month and creation time given.
    static PersistedMonthlyStatsCompanion insert(std::string persistedMonthlyStatUuid,
                                                 std::string deckUuid, std::string month,
                                                 core::UtcMicros createdAt);

    // Throws ArgumentError when month is absent.
    void validateForInsert() const;

    std::string toString() const;

    friend bool operator==(const PersistedMonthlyStatsCompanion&,
                           const PersistedMonthlyStatsCompanion&) = default;
};

}  // namespace mivor::db
