/*
 * Single rows are read through Columns, which resolves each name per call, while phrases read in
 * bulk go through PhraseColumns, which looks up the fourteen column indexes once and then fills a
 * Phrase from each row of the statement. Writes go the other way: insertRow names the table,
 * insertCompanion validates the companion, columnValues turns it into column-value pairs through
 * Collector, and insertColumns builds and runs one INSERT from them. Collector keeps the order of
 * its adds, so each INSERT lists its columns in the order written in the matching columnValues.
 */
#include "database/typed_rows.h"

#include "database/database_connection.h"

#include <string>
#include <utility>

// The column names and conversions of every table in one place: readers
// take a row apart by name (with an optional "prefix." for joins) and the
// companions' present columns become an insert's values. A conversion that
// fails throws with the system's text; no reader guesses a value for a
// missing or NULL column.

namespace mivor::db {

namespace {

// Reads one table's columns under an optional prefix.
class Columns {
public:
    // Holds a reference to the row and a view of the prefix, so both must outlive it; each reader
    // below builds one and drops it before returning.
    Columns(const ResultRow& row, std::string_view prefix) : m_row(row), m_prefix(prefix) {}

    std::int64_t integer(std::string_view c) const { return m_row.integer(name(c)); }
    std::optional<std::int64_t> optionalInteger(std::string_view c) const {
        return m_row.optionalInteger(name(c));
    }
    double real(std::string_view c) const { return m_row.real(name(c)); }
    std::string text(std::string_view c) const { return m_row.text(name(c)); }
    std::optional<std::string> optionalText(std::string_view c) const {
        return m_row.optionalText(name(c));
    }
    Bytes blob(std::string_view c) const { return m_row.blob(name(c)); }
    std::string uuid(std::string_view c) const { return m_row.uuid(name(c)); }
    // Mime types are stored as integer codes and turned back into MimeType by mimeTypeFromCode.
    MimeType mimeType(std::string_view c) const { return mimeTypeFromCode(integer(c)); }

private:
    // The prefixed name is rebuilt as a new string on every accessor call, which is one reason
    // bulk phrase reads use PhraseColumns instead.
    std::string name(std::string_view column) const { return prefixedColumn(m_prefix, column); }

    const ResultRow& m_row;
    std::string_view m_prefix;
};

// Collects the present columns of a value set.
class Collector {
public:
    // An absent value adds nothing, so its column is left out of the INSERT and the table's
    // default applies to it.
    template <typename T>
    Collector& add(std::string_view column, const Value<T>& value) {
        if (value.present()) {
            m_values.push_back({column, SqlValue(value.value())});
        }
        return *this;
    }
    // UUID columns are bound through SqlValue::uuid, the same binding the DAOs use for UUID
    // parameters in WHERE clauses, so stored values compare equal to them.
    Collector& addUuid(std::string_view column, const Value<std::string>& value) {
        if (value.present()) {
            m_values.push_back({column, SqlValue::uuid(value.value())});
        }
        return *this;
    }
    // Stores mimeTypeCode of the value, the integer that readers pass back through
    // mimeTypeFromCode.
    Collector& addMimeType(std::string_view column, const Value<MimeType>& value) {
        if (value.present()) {
            m_values.push_back({column, SqlValue(mimeTypeCode(value.value()))});
        }
        return *this;
    }
    // A present rowid lets the caller choose the row's id; without it SQLite assigns one.
    Collector& addRowid(const Value<std::int64_t>& rowid) { return add("rowid", rowid); }

    // Moves the collected pairs out; each columnValues calls it once, at the end of the chain on a
    // temporary Collector.
    ColumnValues take() { return std::move(m_values); }

private:
    ColumnValues m_values;
};

// Validation runs before columnValues and before any SQL is built, so whatever validateForInsert
// rejects never reaches the database.
template <typename Companion>
void insertCompanion(DatabaseConnection& connection, std::string_view table,
                     const Companion& values, InsertMode mode) {
    values.validateForInsert();
    insertColumns(connection, table, columnValues(values), mode);
}

}  // namespace

// deleted_at and updated_at may be NULL; every other deck column is required.
Deck readDeck(const ResultRow& row, std::string_view prefix) {
    const Columns c(row, prefix);
    return Deck{c.uuid("deck_uuid"),
                c.text("name"),
                c.text("source_language"),
                c.text("target_languages"),
                c.integer("created_at"),
                c.integer("version"),
                c.optionalInteger("deleted_at"),
                c.optionalInteger("updated_at")};
}

// Both constructors share the find template, so a ResultRow and a StatementRow resolve the same
// names in the same order.
PhraseColumns::PhraseColumns(const ResultRow& row, std::string_view prefix) {
    find(row, prefix);
}

PhraseColumns::PhraseColumns(const StatementRow& row, std::string_view prefix) {
    find(row, prefix);
}

// An empty prefix looks up the bare name, skipping prefixedColumn. The list assigned to m_at must
// keep the order of Field, because fill indexes it with kPhraseUuid through kVersion.
template <typename Row>
void PhraseColumns::find(const Row& row, std::string_view prefix) {
    const auto at = [&](std::string_view column) {
        return prefix.empty() ? row.index(column) : row.index(prefixedColumn(prefix, column));
    };
    // In the order of Field.
    m_at = {at("phrase_uuid"),       at("deck_uuid"),
            at("content"),           at("cue"),
            at("content_mime_type"), at("cue_mime_type"),
            at("answers"),           at("last_answered_at"),
            at("next_repeat_at"),    at("postpone_repeat_till"),
            at("created_at"),        at("deleted_at"),
            at("updated_at"),        at("version")};
}

// Reads only by the indexes found in find, so the row must come from a statement whose result
// columns match those the PhraseColumns was built from. UUIDs, texts and answers are written into
// the Phrase's existing members, while the two mime types go through mimeTypeFromCode.
template <typename Row>
void PhraseColumns::fill(const Row& row, Phrase& phrase) const {
    row.readUuid(m_at[kPhraseUuid], phrase.phraseUuid);
    row.readUuid(m_at[kDeckUuid], phrase.deckUuid);
    row.readText(m_at[kContent], phrase.content);
    row.readText(m_at[kCue], phrase.cue);
    phrase.contentMimeType = mimeTypeFromCode(row.integer(m_at[kContentMimeType]));
    phrase.cueMimeType = mimeTypeFromCode(row.integer(m_at[kCueMimeType]));
    row.readBlob(m_at[kAnswers], phrase.answers);
    // last_answered_at, deleted_at and updated_at may be NULL; next_repeat_at,
    // postpone_repeat_till, created_at and version are required.
    phrase.lastAnsweredAt = row.optionalInteger(m_at[kLastAnsweredAt]);
    phrase.nextRepeatAt = row.integer(m_at[kNextRepeatAt]);
    phrase.postponeRepeatTill = row.integer(m_at[kPostponeRepeatTill]);
    phrase.createdAt = row.integer(m_at[kCreatedAt]);
    phrase.deletedAt = row.optionalInteger(m_at[kDeletedAt]);
    phrase.updatedAt = row.optionalInteger(m_at[kUpdatedAt]);
    phrase.version = row.integer(m_at[kVersion]);
}

// Starts from a default-constructed Phrase and overwrites every field through fill.
Phrase PhraseColumns::read(const ResultRow& row) const {
    Phrase phrase;
    fill(row, phrase);
    return phrase;
}

Phrase PhraseColumns::read(const StatementRow& row) const {
    Phrase phrase;
    fill(row, phrase);
    return phrase;
}

// Fills a Phrase the caller already owns; selectPhrases passes the element it has just added to
// its list.
void PhraseColumns::readInto(const StatementRow& row, Phrase& phrase) const {
    fill(row, phrase);
}

// Resolves the column indexes on every call, so it suits single rows; many rows of one statement
// are better read through forEachPhrase or selectPhrases, which resolve them once.
Phrase readPhrase(const ResultRow& row, std::string_view prefix) {
    return PhraseColumns(row, prefix).read(row);
}

// The columns are built from the first StatementRow, since rows exist only inside the callback,
// and are then reused for every later row of the same statement. An empty result never calls
// onPhrase and never builds columns.
void forEachPhrase(DatabaseConnection& connection, std::string_view sql, const SqlParams& params,
                   const std::function<void(Phrase&& phrase)>& onPhrase) {
    std::optional<PhraseColumns> columns;
    connection.forEachRow(sql, params, [&](const StatementRow& row) {
        if (!columns) {
            columns.emplace(row);
        }
        onPhrase(columns->read(row));
    });
}

// Resolves the columns on the first row, like forEachPhrase; an empty result gives an empty list.
std::vector<Phrase> selectPhrases(DatabaseConnection& connection, std::string_view sql,
                                  const SqlParams& params) {
    std::vector<Phrase> phrases;
    std::optional<PhraseColumns> columns;
    connection.forEachRow(sql, params, [&](const StatementRow& row) {
        if (!columns) {
            columns.emplace(row);
        }
        // Built in its place at the end of the list, not moved there.
        columns->readInto(row, phrases.emplace_back());
    });
    return phrases;
}

// Rows after the first still reach the callback and are ignored, so a query expecting one row
// needs its own LIMIT to avoid stepping through the rest.
std::optional<Phrase> selectFirstPhrase(DatabaseConnection& connection, std::string_view sql,
                                        const SqlParams& params) {
    std::optional<Phrase> first;
    connection.forEachRow(sql, params, [&](const StatementRow& row) {
        if (!first) {
            first = PhraseColumns(row).read(row);
        }
    });
    return first;
}

Setting readSetting(const ResultRow& row, std::string_view prefix) {
    const Columns c(row, prefix);
    return Setting{c.text("key"), c.text("value")};
}

// Only holder_id is read; acquired_at is not part of SyncLock.
SyncLock readSyncLock(const ResultRow& row, std::string_view prefix) {
    const Columns c(row, prefix);
    return SyncLock{c.text("holder_id")};
}

// last_synced_at is read as a required integer.
SyncMetadata readSyncMetadata(const ResultRow& row, std::string_view prefix) {
    const Columns c(row, prefix);
    return SyncMetadata{c.integer("last_synced_at")};
}

// retry_after, last_attempt_status and last_attempt_message may be NULL; the other outbox columns
// are required.
OutboxItem readOutboxItem(const ResultRow& row, std::string_view prefix) {
    const Columns c(row, prefix);
    return OutboxItem{c.uuid("mutation_uuid"),
                      c.uuid("object_uuid"),
                      c.text("object_type"),
                      c.text("object_data"),
                      c.integer("base_version"),
                      c.integer("queued_at"),
                      c.optionalInteger("retry_after"),
                      c.integer("attempt_count"),
                      c.optionalInteger("last_attempt_status"),
                      c.optionalText("last_attempt_message")};
}

// session_duration_seconds is optional here, while the persisted monthly reader below requires it;
// learned_phrase_quantity is read as a real.
EphemeralDailyStat readEphemeralDailyStat(const ResultRow& row, std::string_view prefix) {
    const Columns c(row, prefix);
    return EphemeralDailyStat{c.uuid("deck_uuid"),
                              c.text("day"),
                              c.integer("n_new_phrases"),
                              c.integer("n_answers"),
                              c.integer("n_correct_answers"),
                              c.optionalInteger("session_duration_seconds"),
                              c.real("learned_phrase_quantity")};
}

EphemeralMonthlyStat readEphemeralMonthlyStat(const ResultRow& row, std::string_view prefix) {
    const Columns c(row, prefix);
    return EphemeralMonthlyStat{c.uuid("deck_uuid"),
                                c.text("month"),
                                c.integer("n_new_phrases"),
                                c.integer("n_answers"),
                                c.integer("n_correct_answers"),
                                c.real("learned_phrase_quantity")};
}

PersistedMonthlyStat readPersistedMonthlyStat(const ResultRow& row, std::string_view prefix) {
    const Columns c(row, prefix);
    return PersistedMonthlyStat{c.uuid("persisted_monthly_stat_uuid"),
                                c.uuid("deck_uuid"),
                                c.text("month"),
                                c.integer("n_answers"),
                                c.integer("session_duration_seconds"),
                                c.integer("created_at"),
                                c.integer("version"),
                                c.optionalInteger("updated_at")};
}

// The order of the adds is the order of the INSERT's columns, with rowid last when present.
ColumnValues columnValues(const DecksCompanion& values) {
    return Collector()
        .addUuid("deck_uuid", values.deckUuid)
        .add("name", values.name)
        .add("source_language", values.sourceLanguage)
        .add("target_languages", values.targetLanguages)
        .add("created_at", values.createdAt)
        .add("version", values.version)
        .add("deleted_at", values.deletedAt)
        .add("updated_at", values.updatedAt)
        .addRowid(values.rowid)
        .take();
}

// Both mime types go through addMimeType and both UUIDs through addUuid, matching how
// PhraseColumns reads them back.
ColumnValues columnValues(const PhrasesCompanion& values) {
    return Collector()
        .addUuid("phrase_uuid", values.phraseUuid)
        .addUuid("deck_uuid", values.deckUuid)
        .add("content", values.content)
        .add("cue", values.cue)
        .addMimeType("content_mime_type", values.contentMimeType)
        .addMimeType("cue_mime_type", values.cueMimeType)
        .add("answers", values.answers)
        .add("last_answered_at", values.lastAnsweredAt)
        .add("next_repeat_at", values.nextRepeatAt)
        .add("postpone_repeat_till", values.postponeRepeatTill)
        .add("created_at", values.createdAt)
        .add("deleted_at", values.deletedAt)
        .add("updated_at", values.updatedAt)
        .add("version", values.version)
        .addRowid(values.rowid)
        .take();
}

ColumnValues columnValues(const SettingsCompanion& values) {
    return Collector()
        .add("key", values.key)
        .add("value", values.value)
        .addRowid(values.rowid)
        .take();
}

ColumnValues columnValues(const OutboxesCompanion& values) {
    return Collector()
        .addUuid("mutation_uuid", values.mutationUuid)
        .addUuid("object_uuid", values.objectUuid)
        .add("object_type", values.objectType)
        .add("object_data", values.objectData)
        .add("base_version", values.baseVersion)
        .add("queued_at", values.queuedAt)
        .add("retry_after", values.retryAfter)
        .add("attempt_count", values.attemptCount)
        .add("last_attempt_status", values.lastAttemptStatus)
        .add("last_attempt_message", values.lastAttemptMessage)
        .addRowid(values.rowid)
        .take();
}

ColumnValues columnValues(const EphemeralDailyStatsCompanion& values) {
    return Collector()
        .addUuid("deck_uuid", values.deckUuid)
        .add("day", values.day)
        .add("n_new_phrases", values.nNewPhrases)
        .add("n_answers", values.nAnswers)
        .add("n_correct_answers", values.nCorrectAnswers)
        .add("session_duration_seconds", values.sessionDurationSeconds)
        .add("learned_phrase_quantity", values.learnedPhraseQuantity)
        .addRowid(values.rowid)
        .take();
}

ColumnValues columnValues(const EphemeralMonthlyStatsCompanion& values) {
    return Collector()
        .addUuid("deck_uuid", values.deckUuid)
        .add("month", values.month)
        .add("n_new_phrases", values.nNewPhrases)
        .add("n_answers", values.nAnswers)
        .add("n_correct_answers", values.nCorrectAnswers)
        .add("learned_phrase_quantity", values.learnedPhraseQuantity)
        .addRowid(values.rowid)
        .take();
}

ColumnValues columnValues(const PersistedMonthlyStatsCompanion& values) {
    return Collector()
        .addUuid("persisted_monthly_stat_uuid", values.persistedMonthlyStatUuid)
        .addUuid("deck_uuid", values.deckUuid)
        .add("month", values.month)
        .add("n_answers", values.nAnswers)
        .add("session_duration_seconds", values.sessionDurationSeconds)
        .add("created_at", values.createdAt)
        .add("version", values.version)
        .add("updated_at", values.updatedAt)
        .addRowid(values.rowid)
        .take();
}

// With pairs for deck_uuid and name on decks, the statement becomes "INSERT INTO decks (deck_uuid,
// name) VALUES (?, ?)", with the two values bound in that order. orReplace makes it INSERT OR
// REPLACE, under which SQLite deletes any row that conflicts on a unique key before inserting.
// Table and column names are concatenated into the SQL, not bound.
void insertColumns(DatabaseConnection& connection, std::string_view table,
                   const ColumnValues& values, InsertMode mode) {
    std::string sql = mode == InsertMode::orReplace ? "INSERT OR REPLACE INTO " : "INSERT INTO ";
    sql += table;
    // Happens when every value of the companion is absent: each column then takes its default.
    if (values.empty()) {
        sql += " DEFAULT VALUES";
        connection.execute(sql);
        return;
    }
    std::string placeholders;
    SqlParams params;
    params.reserve(values.size());
    sql += " (";
    // Column names, placeholders and params grow in step, so the i-th ? binds the i-th value.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            sql += ", ";
            placeholders += ", ";
        }
        sql += values[i].column;
        placeholders += '?';
        params.push_back(values[i].value);
    }
    sql += ") VALUES (";
    sql += placeholders;
    sql += ')';
    connection.execute(sql, params);
}

// Each insertRow overload only names its table; the shared work is in insertCompanion.
void insertRow(DatabaseConnection& connection, const DecksCompanion& values, InsertMode mode) {
    insertCompanion(connection, "decks", values, mode);
}

void insertRow(DatabaseConnection& connection, const PhrasesCompanion& values, InsertMode mode) {
    insertCompanion(connection, "phrases", values, mode);
}

void insertRow(DatabaseConnection& connection, const SettingsCompanion& values, InsertMode mode) {
    insertCompanion(connection, "settings", values, mode);
}

void insertRow(DatabaseConnection& connection, const OutboxesCompanion& values, InsertMode mode) {
    insertCompanion(connection, "outboxes", values, mode);
}

void insertRow(DatabaseConnection& connection, const EphemeralDailyStatsCompanion& values,
               InsertMode mode) {
    insertCompanion(connection, "ephemeral_daily_stats", values, mode);
}

void insertRow(DatabaseConnection& connection, const EphemeralMonthlyStatsCompanion& values,
               InsertMode mode) {
    insertCompanion(connection, "ephemeral_monthly_stats", values, mode);
}

void insertRow(DatabaseConnection& connection, const PersistedMonthlyStatsCompanion& values,
               InsertMode mode) {
    insertCompanion(connection, "persisted_monthly_stats", values, mode);
}

}  // namespace mivor::db
