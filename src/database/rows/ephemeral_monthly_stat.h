#pragma once

// Per deck and UTC calendar month: the local, derived study figures.

#include "database/rows/value.h"

#include <cstdint>
#include <string>

namespace mivor::db {

struct EphemeralMonthlyStatsCompanion;

struct EphemeralMonthlyStat {
    std::string deckUuid;
    // UTC calendar month, "YYYYMM".
    std::string month;
    std::int64_t nNewPhrases = 0;
    std::int64_t nAnswers = 0;
    std::int64_t nCorrectAnswers = 0;
    // Change of the learned phrase quantity that month; may be negative.
    double learnedPhraseQuantity = 0.0;

    // Every column present.
    EphemeralMonthlyStatsCompanion toCompanion() const;

    friend bool operator==(const EphemeralMonthlyStat&, const EphemeralMonthlyStat&) = default;
};

struct EphemeralMonthlyStatsCompanion {
    Value<std::string> deckUuid;
    Value<std::string> month;
    Value<std::int64_t> nNewPhrases;
    Value<std::int64_t> nAnswers;
    Value<std::int64_t> nCorrectAnswers;
    Value<double> learnedPhraseQuantity;
    Value<std::int64_t> rowid;

    // The insert form: the key columns given, the others absent.
    static EphemeralMonthlyStatsCompanion insert(std::string deckUuid, std::string month);

    // Throws ArgumentError when month is absent.
    void validateForInsert() const;

    std::string toString() const;

    friend bool operator==(const EphemeralMonthlyStatsCompanion&,
                           const EphemeralMonthlyStatsCompanion&) = default;
};

}  // namespace mivor::db
