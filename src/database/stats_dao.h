#pragma once

// Data access of the three statistics tables: the local daily and monthly
// aggregates and the monthly records shared with the service. Day keys are
// "YYYYMMDD", month keys "YYYYMM"; both are checked before any statement and
// compared as text (fixed width, so text order is calendar order). Runs on
// the worker thread, on the caller's transaction when there is one.

#include "database/rows/ephemeral_daily_stat.h"
#include "database/rows/ephemeral_monthly_stat.h"
#include "database/rows/persisted_monthly_stat.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::db {

class DatabaseConnection;

// Throws ArgumentError "Invalid day format, expected YYYYMMDD: <day>" unless
// the key is eight ASCII digits with month 01-12 and day 01-31 (day 31 of
// month 02 passes: the length of the month is not checked).
void validateDayKey(std::string_view day);

// Throws ArgumentError "Invalid month format, expected YYYYMM: <month>"
// unless the key is six ASCII digits with month 01-12.
void validateMonthKey(std::string_view month);

class StatsDao {
public:
    explicit StatsDao(DatabaseConnection& connection);

    // Inserts the row, or overwrites every column of the stored (deck, day)
    // row (an absent duration writes NULL). Throws the key's ArgumentError
    // before any statement, SqliteException for a broken constraint.
    void upsertEphemeralDailyStat(const EphemeralDailyStat& stat);
    // The same for (deck, month).
    void upsertEphemeralMonthlyStat(const EphemeralMonthlyStat& stat);

    // In one transaction (a savepoint inside the caller's): deletes the deck's
    // rows, then checks and inserts each row as given, in order. Any failure
    // (a bad key, a duplicate, a constraint) rolls everything back, so the
    // deck's previous rows stay.
    void replaceEphemeralDailyStatsForDeck(std::string_view deckUuid,
                                           const std::vector<EphemeralDailyStat>& stats);
    void replaceEphemeralMonthlyStatsForDeck(std::string_view deckUuid,
                                             const std::vector<EphemeralMonthlyStat>& stats);

    // Deletes the daily rows of every deck whose day is before `cutoffDay`;
    // that day itself stays.
    void deleteStaleDailyStats(std::string_view cutoffDay);

    // The deck's rows with firstDay <= day <= lastDay, by day ascending (or
    // descending). Both keys are checked first; a first day after the last
    // gives none.
    std::vector<EphemeralDailyStat> getEphemeralDailyStatsByRange(std::string_view deckUuid,
                                                                  std::string_view firstDay,
                                                                  std::string_view lastDay,
                                                                  bool descending = false);
    std::vector<EphemeralMonthlyStat> getEphemeralMonthlyStatsByRange(std::string_view deckUuid,
                                                                      std::string_view firstMonth,
                                                                      std::string_view lastMonth,
                                                                      bool descending = false);

    // The deck's row with the greatest key, or none.
    std::optional<EphemeralDailyStat> getLatestEphemeralDailyStat(std::string_view deckUuid);
    std::optional<EphemeralMonthlyStat> getLatestEphemeralMonthlyStat(std::string_view deckUuid);

    // One monthly row of the deck chosen by SQLite at random, or none.
    std::optional<EphemeralMonthlyStat> getRandomEphemeralMonthlyStat(std::string_view deckUuid);

    // Each requested UUID mapped to the sum of learned_phrase_quantity over its
    // monthly rows, 0.0 for a deck without rows. Matching is by exact stored
    // text (lower-case), so a UUID requested in upper case stays 0.0. No
    // statement for an empty list.
    std::map<std::string, double> sumLearnedPhraseQuantityByDeckUuids(
        const std::vector<std::string>& deckUuids);

    // The deck's records of the given months, keyed by month; months without a
    // record are missing. Checks every month first; no statement (and no UUID
    // check) for an empty list.
    std::map<std::string, PersistedMonthlyStat> getPersistedMonthlyStatsByMonths(
        std::string_view deckUuid, const std::vector<std::string>& months);

    std::optional<PersistedMonthlyStat> getPersistedMonthlyStatByDeckAndMonth(
        std::string_view deckUuid, std::string_view month);
    std::optional<PersistedMonthlyStat> getPersistedMonthlyStatByUuid(
        std::string_view persistedMonthlyStatUuid);

    // Plain insert of every column. Throws SqliteException when the deck and
    // month or the UUID are already stored.
    void createPersistedMonthlyStat(const PersistedMonthlyStat& stat);

    // Inserts the record, or, when the deck and month already have one, sets
    // that record's answers, duration, version and update time to the given
    // ones: the stored record keeps its UUID, deck, month and creation time even
    // when `stat` carries another UUID. A read, then a write, both on the
    // caller's transaction; callers needing atomicity open one.
    void upsertPersistedMonthlyStat(const PersistedMonthlyStat& stat);

    // Sets answers, duration, version and update time of the record with the
    // row's UUID (the month is neither checked nor written). Throws StateError
    // "PersistedMonthlyStat with UUID <u> does not exist" when there is none.
    void updatePersistedMonthlyStat(const PersistedMonthlyStat& stat);

    // Deletes the record; an unknown UUID is no error.
    void deletePersistedMonthlyStatByUuid(std::string_view persistedMonthlyStatUuid);

private:
    DatabaseConnection& m_connection;
};

}  // namespace mivor::db
