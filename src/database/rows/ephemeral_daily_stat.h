#pragma once

// Per deck and local calendar day: the local, derived study figures.

#include "database/rows/value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mivor::db {

struct EphemeralDailyStatsCompanion;

struct EphemeralDailyStat {
    std::string deckUuid;
    // Local calendar day, "YYYYMMDD".
    std::string day;
    std::int64_t nNewPhrases = 0;
    std::int64_t nAnswers = 0;
    std::int64_t nCorrectAnswers = 0;
    std::optional<std::int64_t> sessionDurationSeconds;
    // Change of the learned phrase quantity that day; may be negative.
    double learnedPhraseQuantity = 0.0;

    // Every column present.
    EphemeralDailyStatsCompanion toCompanion() const;

    friend bool operator==(const EphemeralDailyStat&, const EphemeralDailyStat&) = default;
};

struct EphemeralDailyStatsCompanion {
    Value<std::string> deckUuid;
    Value<std::string> day;
    Value<std::int64_t> nNewPhrases;
    Value<std::int64_t> nAnswers;
    Value<std::int64_t> nCorrectAnswers;
    Value<std::optional<std::int64_t>> sessionDurationSeconds;
    Value<double> learnedPhraseQuantity;
    Value<std::int64_t> rowid;

    // The insert form: the key columns given, the others absent.
    static EphemeralDailyStatsCompanion insert(std::string deckUuid, std::string day);

    // Throws ArgumentError when day is absent.
    void validateForInsert() const;

    std::string toString() const;

    friend bool operator==(const EphemeralDailyStatsCompanion&,
                           const EphemeralDailyStatsCompanion&) = default;
};

}  // namespace mivor::db
