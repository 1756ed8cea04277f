/*
 * Builds the value sets of monthly study records. toCompanion copies all eight data columns of a
 * row, while insert sets only the record, deck, month and creation time. validateForInsert checks
 * month alone before an insert, and toString lists every column and rowid through CompanionText.
 */
#include "database/rows/persisted_monthly_stat.h"

#include "database/rows/companion_text.h"

#include <utility>

namespace mivor::db {

PersistedMonthlyStatsCompanion PersistedMonthlyStat::toCompanion() const {
    PersistedMonthlyStatsCompanion companion;
    companion.persistedMonthlyStatUuid = persistedMonthlyStatUuid;
    companion.deckUuid = deckUuid;
    companion.month = month;
    companion.nAnswers = nAnswers;
    companion.sessionDurationSeconds = sessionDurationSeconds;
    companion.createdAt = createdAt;
    companion.version = version;
    companion.updatedAt = updatedAt;
    return companion;
}

// nAnswers, sessionDurationSeconds, version, updatedAt and rowid stay absent, so this form writes
// none of them.
PersistedMonthlyStatsCompanion PersistedMonthlyStatsCompanion::insert(
    std::string persistedMonthlyStatUuid, std::string deckUuid, std::string month,
    core::UtcMicros createdAt) {
    PersistedMonthlyStatsCompanion companion;
    companion.persistedMonthlyStatUuid = std::move(persistedMonthlyStatUuid);
    companion.deckUuid = std::move(deckUuid);
    companion.month = std::move(month);
    companion.createdAt = createdAt;
    return companion;
}

// Only month is required here; persistedMonthlyStatUuid, deckUuid and createdAt may be absent
// without an error.
void PersistedMonthlyStatsCompanion::validateForInsert() const {
    requirePresent(month, "PersistedMonthlyStatsCompanion", "month");
}

std::string PersistedMonthlyStatsCompanion::toString() const {
    return CompanionText("PersistedMonthlyStatsCompanion")
        .field("persistedMonthlyStatUuid", persistedMonthlyStatUuid)
        .field("deckUuid", deckUuid)
        .field("month", month)
        .field("nAnswers", nAnswers)
        .field("sessionDurationSeconds", sessionDurationSeconds)
        .field("createdAt", createdAt)
        .field("version", version)
        .field("updatedAt", updatedAt)
        .finish(rowid);
}

}  // namespace mivor::db
