/*
 * Builds the declared tables once, as name, column and constraint text, and turns them into CREATE
 * TABLE statements. The migrator reads these for creation, upgrade steps and rebuilds. Lookups by
 * table name, column name and index number search fixed lists and throw StateError on a miss.
 * Every string_view points at a literal, so each definition stays valid for the whole run.
 */
#include "database/schema.h"

#include "core/errors.h"

namespace mivor::db {

namespace {

// Shared by every table whose rows belong to a deck. SQLite applies ON DELETE CASCADE only while
// foreign keys are on; then deleting a deck removes its phrases, stats, search and text history
// rows as well.
constexpr std::string_view kDeckReference =
    "BLOB NOT NULL REFERENCES decks (deck_uuid) ON DELETE CASCADE";

// Vector order is creation order. decks comes first because the later tables reference it. Within
// a table, column order is the order of the CREATE TABLE text.
std::vector<TableDefinition> buildTables() {
    std::vector<TableDefinition> tables;
    tables.push_back({"decks",
                      {{"deck_uuid", "BLOB NOT NULL"},
                       {"name", "TEXT NOT NULL"},
                       {"source_language", "TEXT NOT NULL"},
                       {"target_languages", "TEXT NOT NULL"},
                       {"created_at", "INTEGER NOT NULL"},
                       {"version", "INTEGER NOT NULL DEFAULT 1"},
                       {"deleted_at", "INTEGER NULL"},
                       {"updated_at", "INTEGER NULL"}},
                      {"deck_uuid"},
                      {}});
    // The CHECK accepts only answers blobs of even byte length: a 4-byte blob passes and a 3-byte
    // one fails the insert or update.
    tables.push_back({"phrases",
                      {{"phrase_uuid", "BLOB NOT NULL"},
                       {"deck_uuid", kDeckReference},
                       {"content", "TEXT NOT NULL"},
                       {"cue", "TEXT NOT NULL"},
                       {"content_mime_type", "INTEGER NOT NULL DEFAULT 0"},
                       {"cue_mime_type", "INTEGER NOT NULL DEFAULT 0"},
                       {"answers", "BLOB NOT NULL CHECK (LENGTH(answers) % 2 = 0)"},
                       {"last_answered_at", "INTEGER NULL"},
                       {"next_repeat_at", "INTEGER NOT NULL"},
                       {"postpone_repeat_till", "INTEGER NOT NULL"},
                       {"created_at", "INTEGER NOT NULL"},
                       {"deleted_at", "INTEGER NULL"},
                       {"updated_at", "INTEGER NULL"},
                       {"version", "INTEGER NOT NULL DEFAULT 1"}},
                      {"phrase_uuid"},
                      {}});
    tables.push_back({"sync_locks",
                      {{"id", "INTEGER NOT NULL"},
                       {"holder_id", "TEXT NOT NULL"},
                       {"acquired_at", "INTEGER NOT NULL"}},
                      {"id"},
                      {}});
    // The CHECK allows only id 1, so the table holds at most one row.
    tables.push_back({"sync_metadatas",
                      {{"id", "INTEGER NOT NULL"}, {"last_synced_at", "INTEGER NOT NULL"}},
                      {"id"},
                      {"CHECK (id = 1)"}});
    tables.push_back(
        {"settings", {{"key", "TEXT NOT NULL"}, {"value", "TEXT NOT NULL"}}, {"key"}, {}});
    // UNIQUE (object_uuid) allows only one queued row per object. object_type must be one of the
    // three listed names, and last_attempt_status must be NULL or 0 to 7.
    tables.push_back({"outboxes",
                      {{"mutation_uuid", "BLOB NOT NULL"},
                       {"object_uuid", "BLOB NOT NULL"},
                       {"object_type", "TEXT NOT NULL"},
                       {"object_data", "TEXT NOT NULL"},
                       {"base_version", "INTEGER NOT NULL"},
                       {"queued_at", "INTEGER NOT NULL"},
                       {"retry_after", "INTEGER NULL"},
                       {"attempt_count", "INTEGER NOT NULL DEFAULT 0"},
                       {"last_attempt_status", "INTEGER NULL"},
                       {"last_attempt_message", "TEXT NULL"}},
                      {"mutation_uuid"},
                      {"UNIQUE (object_uuid)",
                       "CHECK (object_type IN ('deck', 'phrase', 'persisted_monthly_stat'))",
                       "CHECK (last_attempt_status IS NULL OR (last_attempt_status >= 0 AND "
                       "last_attempt_status <= 7))"}});
    // A deck has at most one row per day. n_correct_answers may not exceed n_answers: with
    // n_answers 5, values 0 to 5 pass and 6 fails.
    tables.push_back(
        {"ephemeral_daily_stats",
         {{"deck_uuid", kDeckReference},
          {"day", "TEXT NOT NULL"},
          {"n_new_phrases", "INTEGER NOT NULL DEFAULT 0"},
          {"n_answers", "INTEGER NOT NULL DEFAULT 0"},
          {"n_correct_answers", "INTEGER NOT NULL DEFAULT 0"},
          {"session_duration_seconds", "INTEGER NULL"},
          {"learned_phrase_quantity", "REAL NOT NULL DEFAULT 0.0"}},
         {"deck_uuid", "day"},
         {"CHECK (n_new_phrases >= 0)", "CHECK (n_answers >= 0)",
          "CHECK (n_correct_answers >= 0 AND n_correct_answers <= n_answers)",
          "CHECK (session_duration_seconds IS NULL OR session_duration_seconds >= 0)"}});
    tables.push_back({"ephemeral_monthly_stats",
                      {{"deck_uuid", kDeckReference},
                       {"month", "TEXT NOT NULL"},
                       {"n_new_phrases", "INTEGER NOT NULL DEFAULT 0"},
                       {"n_answers", "INTEGER NOT NULL DEFAULT 0"},
                       {"n_correct_answers", "INTEGER NOT NULL DEFAULT 0"},
                       {"learned_phrase_quantity", "REAL NOT NULL DEFAULT 0.0"}},
                      {"deck_uuid", "month"},
                      {"CHECK (n_new_phrases >= 0)", "CHECK (n_answers >= 0)",
                       "CHECK (n_correct_answers >= 0 AND n_correct_answers <= n_answers)"}});
    // The row has its own uuid key, and UNIQUE (deck_uuid, month) still keeps it to one row per
    // deck and month.
    tables.push_back({"persisted_monthly_stats",
                      {{"persisted_monthly_stat_uuid", "BLOB NOT NULL"},
                       {"deck_uuid", kDeckReference},
                       {"month", "TEXT NOT NULL"},
                       {"n_answers", "INTEGER NOT NULL DEFAULT 0"},
                       {"session_duration_seconds", "INTEGER NOT NULL DEFAULT 0"},
                       {"created_at", "INTEGER NOT NULL"},
                       {"version", "INTEGER NOT NULL DEFAULT 1"},
                       {"updated_at", "INTEGER NULL"}},
                      {"persisted_monthly_stat_uuid"},
                      {"UNIQUE (deck_uuid, month)", "CHECK (n_answers >= 0)",
                       "CHECK (session_duration_seconds >= 0)", "CHECK (version >= 1)"}});
    tables.push_back({"dict_lookup_cache",
                      {{"dictionary_uuid", "TEXT NOT NULL"},
                       {"queried_word", "TEXT NOT NULL"},
                       {"serialised_articles", "BLOB NOT NULL"},
                       {"last_accessed_at", "INTEGER NOT NULL"}},
                      {"dictionary_uuid", "queried_word"},
                      {}});
    tables.push_back({"dict_article_cache",
                      {{"dictionary_uuid", "TEXT NOT NULL"},
                       {"article_uuid", "TEXT NOT NULL"},
                       {"title", "TEXT NOT NULL"},
                       {"compressed_body", "BLOB NOT NULL"},
                       {"uncompressed_size", "INTEGER NOT NULL"},
                       {"expires_at", "INTEGER NULL"},
                       {"last_accessed_at", "INTEGER NOT NULL"}},
                      {"dictionary_uuid", "article_uuid"},
                      {}});
    // case_sensitive is part of the key, so the same query is cached once per case setting.
    tables.push_back({"dict_grep_cache",
                      {{"dictionary_uuid", "TEXT NOT NULL"},
                       {"query", "TEXT NOT NULL"},
                       {"case_sensitive", "INTEGER NOT NULL"},
                       {"compressed_result", "BLOB NOT NULL"},
                       {"uncompressed_size", "INTEGER NOT NULL"},
                       {"expires_at", "INTEGER NOT NULL"},
                       {"last_accessed_at", "INTEGER NOT NULL"}},
                      {"dictionary_uuid", "query", "case_sensitive"},
                      {}});
    tables.push_back({"search_history_records",
                      {{"deck_uuid", kDeckReference},
                       {"query", "TEXT NOT NULL"},
                       {"source", "TEXT NOT NULL"},
                       {"result_signature", "TEXT NOT NULL"},
                       {"scroll_blob", "TEXT NULL"},
                       {"grep_aux_blob", "TEXT NULL"},
                       {"last_used_at", "INTEGER NOT NULL"}},
                      {"deck_uuid", "query", "source"},
                      {}});
    // content and cue default to '', so an insert may leave either one out. The CHECK still
    // rejects a row where both are empty, and each may be at most 1000 characters long.
    tables.push_back(
        {"text_history_items",
         {{"text_history_item_uuid", "BLOB NOT NULL"},
          {"deck_uuid", kDeckReference},
          {"history_type", "TEXT NOT NULL"},
          {"content", "TEXT NOT NULL DEFAULT ''"},
          {"cue", "TEXT NOT NULL DEFAULT ''"},
          {"updated_at", "INTEGER NOT NULL"},
          {"device_uuid", "TEXT NULL"}},
         {"text_history_item_uuid"},
         {"UNIQUE (deck_uuid, history_type, content, cue)", "CHECK (content != '' OR cue != '')",
          "CHECK (length(content) <= 1000)", "CHECK (length(cue) <= 1000)"}});
    return tables;
}

// Puts ", " only between items: {"deck_uuid", "day"} becomes "deck_uuid, day", one item adds no
// separator and an empty list adds nothing.
void appendList(std::string& sql, const std::vector<std::string_view>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            sql += ", ";
        }
        sql += items[i];
    }
}

}  // namespace

// asName lets a rebuild create "tmp_for_copy_<name>" with the same definition. Each column is
// followed by ", " because the PRIMARY KEY clause always comes next. For sync_metadatas this gives
// "CREATE TABLE IF NOT EXISTS sync_metadatas (id INTEGER NOT NULL, last_synced_at INTEGER NOT
// NULL, PRIMARY KEY (id), CHECK (id = 1))".
std::string TableDefinition::createSql(std::string_view asName) const {
    std::string sql = "CREATE TABLE IF NOT EXISTS ";
    sql += asName;
    sql += " (";
    for (const ColumnDefinition& column : columns) {
        sql += column.name;
        sql += ' ';
        sql += column.definition;
        sql += ", ";
    }
    sql += "PRIMARY KEY (";
    appendList(sql, primaryKey);
    sql += ')';
    for (const std::string_view constraint : constraints) {
        sql += ", ";
        sql += constraint;
    }
    sql += ')';
    return sql;
}

// Linear search in declaration order. addColumnIfMissing uses the result to write ALTER TABLE …
// ADD COLUMN with the current definition.
const ColumnDefinition& TableDefinition::column(std::string_view columnName) const {
    for (const ColumnDefinition& candidate : columns) {
        if (candidate.name == columnName) {
            return candidate;
        }
    }
    throw core::StateError("Table " + std::string(name) + " has no column " +
                           std::string(columnName));
}

// The function-local static is built on the first call, and C++ makes that initialisation happen
// once even when several threads call at the same time. Later calls return the same vector, which
// lives until the program ends.
const std::vector<TableDefinition>& schemaTables() {
    static const std::vector<TableDefinition> tables = buildTables();
    return tables;
}

// Compares against the literal table names exactly, so a name that differs only in case is not
// found and throws.
const TableDefinition& schemaTable(std::string_view name) {
    for (const TableDefinition& table : schemaTables()) {
        if (table.name == name) {
            return table;
        }
    }
    throw core::StateError("No table named " + std::string(name));
}

// Numbers 1 to 5 map to kDeclaredIndexSql[0..4] and 6 to 11 map to kCustomIndexSql[0..5]. For
// example, 7 gives kCustomIndexSql[1], the four-column idx_phrases_deck_created. Any other number,
// such as 0 or 12, throws.
std::string_view indexSql(int number) {
    if (number >= 1 && number <= 5) {
        return kDeclaredIndexSql[static_cast<std::size_t>(number - 1)];
    }
    if (number >= 6 && number <= 11) {
        return kCustomIndexSql[static_cast<std::size_t>(number - 6)];
    }
    throw core::StateError("No index statement " + std::to_string(number));
}

}  // namespace mivor::db
