#pragma once

// The typed layer between the row types and SQL: reading a row type from a
// result row by column name (optionally "prefix.column"; phrases also in
// place, by positions found once per statement), and inserting a
// value set's present columns, each through its column's conversion (UUID
// text to 16 bytes, MimeType to its code, times as microseconds).

#include "database/result_row.h"
#include "database/rows/deck.h"
#include "database/rows/ephemeral_daily_stat.h"
#include "database/rows/ephemeral_monthly_stat.h"
#include "database/rows/outbox_item.h"
#include "database/rows/persisted_monthly_stat.h"
#include "database/rows/phrase.h"
#include "database/rows/setting.h"
#include "database/rows/sync_lock.h"
#include "database/rows/sync_metadata.h"
#include "database/sql_value.h"
#include "database/statement_row.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace mivor::db {

class DatabaseConnection;

// Readers. Each throws StateError for a missing column or a NULL in a NOT NULL
// column, the UUID conversion's failure for a malformed identifier, and (for
// phrases) ArgumentError "Invalid MIME type code: N" for a kind other than 0.
Deck readDeck(const ResultRow& row, std::string_view prefix = {});
Phrase readPhrase(const ResultRow& row, std::string_view prefix = {});
Setting readSetting(const ResultRow& row, std::string_view prefix = {});
SyncLock readSyncLock(const ResultRow& row, std::string_view prefix = {});
SyncMetadata readSyncMetadata(const ResultRow& row, std::string_view prefix = {});
OutboxItem readOutboxItem(const ResultRow& row, std::string_view prefix = {});
EphemeralDailyStat readEphemeralDailyStat(const ResultRow& row, std::string_view prefix = {});
EphemeralMonthlyStat readEphemeralMonthlyStat(const ResultRow& row, std::string_view prefix = {});
PersistedMonthlyStat readPersistedMonthlyStat(const ResultRow& row, std::string_view prefix = {});

// Where a phrase's fourteen columns stand in a result, found by name (under
// "prefix." when given) once per statement, so that each row is read by
// position. Finding them throws StateError for a missing column; reading a
// row fails like readPhrase.
class PhraseColumns {
public:
    explicit PhraseColumns(const ResultRow& row, std::string_view prefix = {});
    explicit PhraseColumns(const StatementRow& row, std::string_view prefix = {});

    Phrase read(const ResultRow& row) const;
    Phrase read(const StatementRow& row) const;
    // Reads the row into `phrase`, every field overwritten, texts and BLOBs
    // straight into their place. On failure `phrase` is left unspecified.
    void readInto(const StatementRow& row, Phrase& phrase) const;

private:
    template <typename Row>
    void find(const Row& row, std::string_view prefix);
    template <typename Row>
    void fill(const Row& row, Phrase& phrase) const;

    enum Field : std::size_t {
        kPhraseUuid,
        kDeckUuid,
        kContent,
        kCue,
        kContentMimeType,
        kCueMimeType,
        kAnswers,
        kLastAnsweredAt,
        kNextRepeatAt,
        kPostponeRepeatTill,
        kCreatedAt,
        kDeletedAt,
        kUpdatedAt,
        kVersion,
        kFieldCount
    };

    std::array<ColumnIndex, kFieldCount> m_at{};
};

// Runs a statement over whole phrase rows ("SELECT * FROM phrases …") and
// reads each in place, straight into its Phrase. Throws like
// DatabaseConnection::forEachRow and readPhrase.
std::vector<Phrase> selectPhrases(DatabaseConnection& connection, std::string_view sql,
                                  const SqlParams& params);
// The first of those rows, or none.
std::optional<Phrase> selectFirstPhrase(DatabaseConnection& connection, std::string_view sql,
                                        const SqlParams& params);
// Hands each of those rows to `onPhrase` as it is read.
void forEachPhrase(DatabaseConnection& connection, std::string_view sql, const SqlParams& params,
                   const std::function<void(Phrase&& phrase)>& onPhrase);

// A present column of a value set, converted for storage.
struct ColumnValue {
    std::string_view column;
    SqlValue value;
};
using ColumnValues = std::vector<ColumnValue>;

ColumnValues columnValues(const DecksCompanion& values);
ColumnValues columnValues(const PhrasesCompanion& values);
ColumnValues columnValues(const SettingsCompanion& values);
ColumnValues columnValues(const OutboxesCompanion& values);
ColumnValues columnValues(const EphemeralDailyStatsCompanion& values);
ColumnValues columnValues(const EphemeralMonthlyStatsCompanion& values);
ColumnValues columnValues(const PersistedMonthlyStatsCompanion& values);

enum class InsertMode {
    plain,      // INSERT INTO
    orReplace,  // INSERT OR REPLACE INTO
};

// Inserts the value set's present columns (absent ones take their defaults)
// after checking its required columns. Throws the value set's ArgumentError,
// a conversion failure, or SqliteException (constraints).
void insertRow(DatabaseConnection& connection, const DecksCompanion& values,
               InsertMode mode = InsertMode::plain);
void insertRow(DatabaseConnection& connection, const PhrasesCompanion& values,
               InsertMode mode = InsertMode::plain);
void insertRow(DatabaseConnection& connection, const SettingsCompanion& values,
               InsertMode mode = InsertMode::plain);
void insertRow(DatabaseConnection& connection, const OutboxesCompanion& values,
               InsertMode mode = InsertMode::plain);
void insertRow(DatabaseConnection& connection, const EphemeralDailyStatsCompanion& values,
               InsertMode mode = InsertMode::plain);
void insertRow(DatabaseConnection& connection, const EphemeralMonthlyStatsCompanion& values,
               InsertMode mode = InsertMode::plain);
void insertRow(DatabaseConnection& connection, const PersistedMonthlyStatsCompanion& values,
               InsertMode mode = InsertMode::plain);

// Inserts already converted columns into `table`; "DEFAULT VALUES" when empty.
void insertColumns(DatabaseConnection& connection, std::string_view table,
                   const ColumnValues& values, InsertMode mode = InsertMode::plain);

}  // namespace mivor::db
