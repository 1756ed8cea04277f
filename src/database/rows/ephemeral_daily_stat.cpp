/*
 * Copies a daily stat row into a value set with every column present, and builds, checks and
 * prints those value sets.
 */
#include "database/rows/ephemeral_daily_stat.h"

#include "database/rows/companion_text.h"

#include <utility>

namespace mivor::db {

EphemeralDailyStatsCompanion EphemeralDailyStat::toCompanion() const {
    // rowid is not set, so it stays absent.
    EphemeralDailyStatsCompanion companion;
    companion.deckUuid = deckUuid;
    companion.day = day;
    companion.nNewPhrases = nNewPhrases;
    companion.nAnswers = nAnswers;
    companion.nCorrectAnswers = nCorrectAnswers;
    // An empty duration is still a present column; toString shows it as "null", not "absent".
    companion.sessionDurationSeconds = sessionDurationSeconds;
    companion.learnedPhraseQuantity = learnedPhraseQuantity;
    return companion;
}

EphemeralDailyStatsCompanion EphemeralDailyStatsCompanion::insert(std::string deckUuid,
                                                                  std::string day) {
    // The counts, the duration and learnedPhraseQuantity stay absent, as does rowid.
    EphemeralDailyStatsCompanion companion;
    companion.deckUuid = std::move(deckUuid);
    companion.day = std::move(day);
    return companion;
}

void EphemeralDailyStatsCompanion::validateForInsert() const {
    // Only day is checked, so a value set without deckUuid passes.
    requirePresent(day, "EphemeralDailyStatsCompanion", "day");
}

std::string EphemeralDailyStatsCompanion::toString() const {
    // The fields are listed in column order, with rowid appended last by finish.
    return CompanionText("EphemeralDailyStatsCompanion")
        .field("deckUuid", deckUuid)
        .field("day", day)
        .field("nNewPhrases", nNewPhrases)
        .field("nAnswers", nAnswers)
        .field("nCorrectAnswers", nCorrectAnswers)
        .field("sessionDurationSeconds", sessionDurationSeconds)
        .field("learnedPhraseQuantity", learnedPhraseQuantity)
        .finish(rowid);
}

}  // namespace mivor::db
