// Statistics data access. Keys are checked by hand (ASCII digits only, so no
// locale or Unicode digit can slip through) before any statement runs; UUIDs
// go through SqlValue::uuid and come back through the typed readers.

#include "database/stats_dao.h"

#include "core/errors.h"
#include "database/database_connection.h"
#include "database/typed_rows.h"

#include <utility>

namespace mivor::db {

namespace {

// Returns true for an empty text too. Callers check the length first, so an empty key never gets
// this far.
bool isAsciiDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Reads the two ASCII digits at `at` and `at`+1 as a number: for "202403" at 4 it gives 0*10+3 =
// 3. The caller has already checked that both are digits.
int twoDigits(std::string_view text, std::size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// A month key is six digits, YYYYMM, with the last two in 01..12. The year is not limited, so
// "000001" passes and "202413" fails.
bool isMonthKey(std::string_view key) {
    if (key.size() != 6 || !isAsciiDigits(key)) {
        return false;
    }
    const int month = twoDigits(key, 4);
    return month >= 1 && month <= 12;
}

// A day key is a month key followed by two digits in 01..31. The day is not checked against the
// month's length, so "20240231" is accepted.
bool isDayKey(std::string_view key) {
    if (key.size() != 8 || !isMonthKey(key.substr(0, 6)) || !isAsciiDigits(key.substr(6))) {
        return false;
    }
    const int day = twoDigits(key, 6);
    return day >= 1 && day <= 31;
}

// The conflict's own key columns are not set again: they already hold those
// values, and setting them would rewrite the key's index entry for nothing.
constexpr std::string_view kUpsertDailySql =
    "INSERT INTO ephemeral_daily_stats (deck_uuid, day, n_new_phrases, n_answers, "
    "n_correct_answers, session_duration_seconds, learned_phrase_quantity) "
    "VALUES (?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(deck_uuid, day) DO UPDATE SET n_new_phrases = excluded.n_new_phrases, "
    "n_answers = excluded.n_answers, n_correct_answers = excluded.n_correct_answers, "
    "session_duration_seconds = excluded.session_duration_seconds, "
    "learned_phrase_quantity = excluded.learned_phrase_quantity";

// This is the daily upsert without a session duration. The conflict target (deck_uuid, month) must
// match a unique index or primary key of the table, or SQLite refuses the statement.
constexpr std::string_view kUpsertMonthlySql =
    "INSERT INTO ephemeral_monthly_stats (deck_uuid, month, n_new_phrases, n_answers, "
    "n_correct_answers, learned_phrase_quantity) "
    "VALUES (?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(deck_uuid, month) DO UPDATE SET n_new_phrases = excluded.n_new_phrases, "
    "n_answers = excluded.n_answers, n_correct_answers = excluded.n_correct_answers, "
    "learned_phrase_quantity = excluded.learned_phrase_quantity";

// The row is found by its own UUID, which is the last parameter. Only answers, duration, version
// and update time change; deck and month are never rewritten.
constexpr std::string_view kUpdatePersistedSql =
    "UPDATE persisted_monthly_stats SET n_answers = ?, session_duration_seconds = ?, "
    "version = ?, updated_at = ? WHERE persisted_monthly_stat_uuid = ?";

// Converts every result row in order with `read`. Reserving first keeps the vector to a single
// allocation.
template <typename Row, typename Reader>
std::vector<Row> readAll(const std::vector<ResultRow>& rows, Reader read) {
    std::vector<Row> result;
    result.reserve(rows.size());
    for (const ResultRow& row : rows) {
        result.push_back(read(row));
    }
    return result;
}

// An absent row stays absent; otherwise the single row goes through `read`.
template <typename Row, typename Reader>
std::optional<Row> readOne(const std::optional<ResultRow>& row, Reader read) {
    if (!row) {
        return std::nullopt;
    }
    return read(*row);
}

}  // namespace

// This check is shared by the methods below. It throws before any statement runs, so a malformed
// key never reaches a table.
void validateDayKey(std::string_view day) {
    if (!isDayKey(day)) {
        throw core::ArgumentError("Invalid day format, expected YYYYMMDD: " + std::string(day));
    }
}

void validateMonthKey(std::string_view month) {
    if (!isMonthKey(month)) {
        throw core::ArgumentError("Invalid month format, expected YYYYMM: " + std::string(month));
    }
}

StatsDao::StatsDao(DatabaseConnection& connection) : m_connection(connection) {}

// The key is checked before the statement. The deck is bound through SqlValue::uuid, and an
// existing (deck, day) row is overwritten field by field.
void StatsDao::upsertEphemeralDailyStat(const EphemeralDailyStat& stat) {
    validateDayKey(stat.day);
    m_connection.execute(
        kUpsertDailySql,
        {SqlValue::uuid(stat.deckUuid), stat.day, stat.nNewPhrases, stat.nAnswers,
         stat.nCorrectAnswers, stat.sessionDurationSeconds, stat.learnedPhraseQuantity});
}

void StatsDao::upsertEphemeralMonthlyStat(const EphemeralMonthlyStat& stat) {
    validateMonthKey(stat.month);
    m_connection.execute(kUpsertMonthlySql,
                         {SqlValue::uuid(stat.deckUuid), stat.month, stat.nNewPhrases,
                          stat.nAnswers, stat.nCorrectAnswers, stat.learnedPhraseQuantity});
}

// The delete and every insert run inside one m_connection.transaction call. Each day key is
// checked only when its turn comes, after the delete, so a bad key throws out of the transaction
// body part way through.
void StatsDao::replaceEphemeralDailyStatsForDeck(std::string_view deckUuid,
                                                 const std::vector<EphemeralDailyStat>& stats) {
    m_connection.transaction([&] {
        m_connection.execute("DELETE FROM ephemeral_daily_stats WHERE deck_uuid = ?",
                             {SqlValue::uuid(deckUuid)});
        for (const EphemeralDailyStat& stat : stats) {
            validateDayKey(stat.day);
            insertRow(m_connection, stat.toCompanion());
        }
    });
}

// Works like the daily replacement above, with month keys.
void StatsDao::replaceEphemeralMonthlyStatsForDeck(std::string_view deckUuid,
                                                   const std::vector<EphemeralMonthlyStat>& stats) {
    m_connection.transaction([&] {
        m_connection.execute("DELETE FROM ephemeral_monthly_stats WHERE deck_uuid = ?",
                             {SqlValue::uuid(deckUuid)});
        for (const EphemeralMonthlyStat& stat : stats) {
            validateMonthKey(stat.month);
            insertRow(m_connection, stat.toCompanion());
        }
    });
}

// Keys compare as text, and fixed-width YYYYMMDD text sorts like the date. So with cutoff
// "20240301", "20240229" is removed and "20240301" is kept.
void StatsDao::deleteStaleDailyStats(std::string_view cutoffDay) {
    validateDayKey(cutoffDay);
    m_connection.execute("DELETE FROM ephemeral_daily_stats WHERE day < ?", {cutoffDay});
}

// Both ends are inclusive, so a firstDay after lastDay gives an empty result. Only the direction
// word is added to the text, which therefore takes just two forms, and no caller text is spliced
// in.
std::vector<EphemeralDailyStat> StatsDao::getEphemeralDailyStatsByRange(std::string_view deckUuid,
                                                                        std::string_view firstDay,
                                                                        std::string_view lastDay,
                                                                        bool descending) {
    validateDayKey(firstDay);
    validateDayKey(lastDay);
    const SqlValue deck = SqlValue::uuid(deckUuid);
    const std::string sql = std::string(
                                "SELECT * FROM ephemeral_daily_stats WHERE deck_uuid = ? AND "
                                "day >= ? AND day <= ? ORDER BY day ") +
                            (descending ? "DESC" : "ASC");
    return readAll<EphemeralDailyStat>(
        m_connection.select(sql, {deck, firstDay, lastDay}),
        [](const ResultRow& row) { return readEphemeralDailyStat(row); });
}

std::vector<EphemeralMonthlyStat> StatsDao::getEphemeralMonthlyStatsByRange(
    std::string_view deckUuid, std::string_view firstMonth, std::string_view lastMonth,
    bool descending) {
    validateMonthKey(firstMonth);
    validateMonthKey(lastMonth);
    const SqlValue deck = SqlValue::uuid(deckUuid);
    const std::string sql = std::string(
                                "SELECT * FROM ephemeral_monthly_stats WHERE deck_uuid = ? AND "
                                "month >= ? AND month <= ? ORDER BY month ") +
                            (descending ? "DESC" : "ASC");
    return readAll<EphemeralMonthlyStat>(
        m_connection.select(sql, {deck, firstMonth, lastMonth}),
        [](const ResultRow& row) { return readEphemeralMonthlyStat(row); });
}

// Fixed-width keys make ORDER BY day DESC put the latest day first. A deck with no rows gives
// none.
std::optional<EphemeralDailyStat> StatsDao::getLatestEphemeralDailyStat(std::string_view deckUuid) {
    return readOne<EphemeralDailyStat>(
        m_connection.selectFirst(
            "SELECT * FROM ephemeral_daily_stats WHERE deck_uuid = ? ORDER BY day DESC LIMIT 1",
            {SqlValue::uuid(deckUuid)}),
        [](const ResultRow& row) { return readEphemeralDailyStat(row); });
}

std::optional<EphemeralMonthlyStat> StatsDao::getLatestEphemeralMonthlyStat(
    std::string_view deckUuid) {
    return readOne<EphemeralMonthlyStat>(
        m_connection.selectFirst("SELECT * FROM ephemeral_monthly_stats WHERE deck_uuid = ? "
                                 "ORDER BY month DESC LIMIT 1",
                                 {SqlValue::uuid(deckUuid)}),
        [](const ResultRow& row) { return readEphemeralMonthlyStat(row); });
}

// ORDER BY RANDOM() shuffles the deck's rows before LIMIT 1 takes one. A deck with no rows gives
// none.
std::optional<EphemeralMonthlyStat> StatsDao::getRandomEphemeralMonthlyStat(
    std::string_view deckUuid) {
    return readOne<EphemeralMonthlyStat>(
        m_connection.selectFirst(
            "SELECT * FROM ephemeral_monthly_stats WHERE deck_uuid = ? ORDER BY RANDOM() LIMIT 1",
            {SqlValue::uuid(deckUuid)}),
        [](const ResultRow& row) { return readEphemeralMonthlyStat(row); });
}

// Every requested deck gets an entry, 0.0 when it has no monthly rows. The keys returned are the
// caller's own texts.
std::map<std::string, double> StatsDao::sumLearnedPhraseQuantityByDeckUuids(
    const std::vector<std::string>& deckUuids) {
    std::map<std::string, double> sums;
    if (deckUuids.empty()) {
        return sums;
    }
    // Duplicate requests collapse into one key, since emplace keeps the first.
    for (const std::string& deckUuid : deckUuids) {
        sums.emplace(deckUuid, 0.0);
    }
    // One grouped statement over every deck: cheaper than one per deck, and
    // the stored text form is lower-case, so only exact requests match.
    const auto rows = m_connection.select(
        "SELECT deck_uuid, SUM(learned_phrase_quantity) AS lpq FROM ephemeral_monthly_stats "
        "GROUP BY deck_uuid");
    for (const ResultRow& row : rows) {
        // Rows of decks that were not asked for are skipped. A row matches only when its UUID text
        // equals a requested text exactly.
        const auto entry = sums.find(row.uuid("deck_uuid"));
        if (entry != sums.end()) {
            entry->second = row.real("lpq");
        }
    }
    return sums;
}

// Months without a stored row are absent from the map. A month requested twice only adds a second
// placeholder for the same value.
std::map<std::string, PersistedMonthlyStat> StatsDao::getPersistedMonthlyStatsByMonths(
    std::string_view deckUuid, const std::vector<std::string>& months) {
    std::map<std::string, PersistedMonthlyStat> byMonth;
    if (months.empty()) {
        return byMonth;
    }
    // Every month is checked before the SQL is built, so one bad key stops the call before
    // anything runs.
    for (const std::string& month : months) {
        validateMonthKey(month);
    }
    std::string sql = "SELECT * FROM persisted_monthly_stats WHERE deck_uuid = ? AND month IN (";
    SqlParams params{SqlValue::uuid(deckUuid)};
    // Adds one placeholder per month after the deck's: for three months the text ends "IN (?, ?,
    // ?)" and params holds four values.
    for (std::size_t i = 0; i < months.size(); ++i) {
        sql += i == 0 ? "?" : ", ?";
        params.emplace_back(months[i]);
    }
    sql += ")";
    for (const ResultRow& row : m_connection.select(sql, params)) {
        PersistedMonthlyStat stat = readPersistedMonthlyStat(row);
        // The month is copied before the stat is moved into the map, so the stored stat keeps its
        // month field while the key gets its own copy.
        std::string month = stat.month;
        byMonth.insert_or_assign(std::move(month), std::move(stat));
    }
    return byMonth;
}

std::optional<PersistedMonthlyStat> StatsDao::getPersistedMonthlyStatByDeckAndMonth(
    std::string_view deckUuid, std::string_view month) {
    validateMonthKey(month);
    return readOne<PersistedMonthlyStat>(
        m_connection.selectFirst(
            "SELECT * FROM persisted_monthly_stats WHERE deck_uuid = ? AND month = ?",
            {SqlValue::uuid(deckUuid), month}),
        [](const ResultRow& row) { return readPersistedMonthlyStat(row); });
}

std::optional<PersistedMonthlyStat> StatsDao::getPersistedMonthlyStatByUuid(
    std::string_view persistedMonthlyStatUuid) {
    return readOne<PersistedMonthlyStat>(
        m_connection.selectFirst(
            "SELECT * FROM persisted_monthly_stats WHERE persisted_monthly_stat_uuid = ?",
            {SqlValue::uuid(persistedMonthlyStatUuid)}),
        [](const ResultRow& row) { return readPersistedMonthlyStat(row); });
}

void StatsDao::createPersistedMonthlyStat(const PersistedMonthlyStat& stat) {
    validateMonthKey(stat.month);
    insertRow(m_connection, stat.toCompanion());
}

// Looks the row up by deck and month, which also validates the month, and updates it by the stored
// UUID rather than by stat's own. The lookup and the write are two separate statements, with no
// transaction opened here.
void StatsDao::upsertPersistedMonthlyStat(const PersistedMonthlyStat& stat) {
    const std::optional<PersistedMonthlyStat> stored =
        getPersistedMonthlyStatByDeckAndMonth(stat.deckUuid, stat.month);
    if (!stored) {
        insertRow(m_connection, stat.toCompanion());
        return;
    }
    m_connection.execute(kUpdatePersistedSql,
                         {stat.nAnswers, stat.sessionDurationSeconds, stat.version, stat.updatedAt,
                          SqlValue::uuid(stored->persistedMonthlyStatUuid)});
}

// Updates by stat's own UUID, and zero changed rows becomes a StateError. A row that matched
// counts as changed even when its values were already equal, so only a missing UUID throws.
void StatsDao::updatePersistedMonthlyStat(const PersistedMonthlyStat& stat) {
    const std::int64_t changed = m_connection.execute(
        kUpdatePersistedSql, {stat.nAnswers, stat.sessionDurationSeconds, stat.version,
                              stat.updatedAt, SqlValue::uuid(stat.persistedMonthlyStatUuid)});
    if (changed == 0) {
        throw core::StateError("PersistedMonthlyStat with UUID " + stat.persistedMonthlyStatUuid +
                               " does not exist");
    }
}

// Deleting a UUID that does not exist changes nothing and does not throw.
void StatsDao::deletePersistedMonthlyStatByUuid(std::string_view persistedMonthlyStatUuid) {
    m_connection.execute(
        "DELETE FROM persisted_monthly_stats WHERE persisted_monthly_stat_uuid = ?",
        {SqlValue::uuid(persistedMonthlyStatUuid)});
}

}  // namespace mivor::db
