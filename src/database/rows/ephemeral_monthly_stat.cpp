/*
 * Copies a monthly stat row into a value set with every column present, and builds, checks and
 * prints those value sets.
 */
#include "database/rows/ephemeral_monthly_stat.h"

#include "database/rows/companion_text.h"

#include <utility>

namespace mivor::db {

EphemeralMonthlyStatsCompanion EphemeralMonthlyStat::toCompanion() const {
    // rowid is not set, so it stays absent.
    EphemeralMonthlyStatsCompanion companion;
    companion.deckUuid = deckUuid;
    companion.month = month;
    companion.nNewPhrases = nNewPhrases;
    companion.nAnswers = nAnswers;
    companion.nCorrectAnswers = nCorrectAnswers;
    companion.learnedPhraseQuantity = learnedPhraseQuantity;
    return companion;
}

EphemeralMonthlyStatsCompanion EphemeralMonthlyStatsCompanion::insert(std::string deckUuid,
                                                                      std::string month) {
    // The three counts, learnedPhraseQuantity and rowid stay absent.
    EphemeralMonthlyStatsCompanion companion;
    companion.deckUuid = std::move(deckUuid);
    companion.month = std::move(month);
    return companion;
}

void EphemeralMonthlyStatsCompanion::validateForInsert() const {
    // Only month is checked, so a value set without deckUuid passes.
    requirePresent(month, "EphemeralMonthlyStatsCompanion", "month");
}

std::string EphemeralMonthlyStatsCompanion::toString() const {
    // The fields are listed in column order, with rowid appended last by finish.
    return CompanionText("EphemeralMonthlyStatsCompanion")
        .field("deckUuid", deckUuid)
        .field("month", month)
        .field("nNewPhrases", nNewPhrases)
        .field("nAnswers", nAnswers)
        .field("nCorrectAnswers", nCorrectAnswers)
        .field("learnedPhraseQuantity", learnedPhraseQuantity)
        .finish(rowid);
}

}  // namespace mivor::db
