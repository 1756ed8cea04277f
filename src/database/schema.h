#pragma once

// The declared schema at version 17: the 14 tables in creation order and the
// 11 index statements. Creation, upgrade and the table rebuild all take their
// SQL from here, so a table always gets its one current definition.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::db {

inline constexpr int kSchemaVersion = 17;

struct ColumnDefinition {
    std::string_view name;
    // SQL type and constraints, e.g. "INTEGER NOT NULL DEFAULT 1".
    std::string_view definition;
};

struct TableDefinition {
    std::string_view name;
    std::vector<ColumnDefinition> columns;
    std::vector<std::string_view> primaryKey;
    // UNIQUE and CHECK clauses, in order.
    std::vector<std::string_view> constraints;

    // "CREATE TABLE IF NOT EXISTS <asName> (<columns>, PRIMARY KEY (…)[, …])".
    std::string createSql(std::string_view asName) const;
    std::string createSql() const { return createSql(name); }

    // The column's definition. Throws StateError for an unknown column.
    const ColumnDefinition& column(std::string_view columnName) const;
};

// All tables, in creation order.
const std::vector<TableDefinition>& schemaTables();

// The table of that name. Throws StateError for an unknown table.
const TableDefinition& schemaTable(std::string_view name);

// Indices 1 to 5: part of the declared schema, created right after the tables.
inline constexpr std::array<std::string_view, 5> kDeclaredIndexSql = {
    "CREATE INDEX idx_dict_lookup_cache_last_accessed_at ON dict_lookup_cache (last_accessed_at)",
    "CREATE INDEX idx_dict_article_cache_last_accessed_at ON dict_article_cache (last_accessed_at)",
    "CREATE INDEX idx_dict_article_cache_uncompressed_size ON dict_article_cache "
    "(uncompressed_size)",
    "CREATE INDEX idx_dict_grep_cache_last_accessed_at ON dict_grep_cache (last_accessed_at)",
    "CREATE INDEX idx_dict_grep_cache_uncompressed_size ON dict_grep_cache (uncompressed_size)",
};

// Indices 6 to 11, created by SQL of their own after those.
inline constexpr std::array<std::string_view, 6> kCustomIndexSql = {
    "CREATE INDEX IF NOT EXISTS idx_phrases_deck_last_answered ON phrases(deck_uuid, "
    "last_answered_at)",
    "CREATE INDEX IF NOT EXISTS idx_phrases_deck_created ON phrases(deck_uuid, created_at, "
    "next_repeat_at, postpone_repeat_till)",
    "CREATE INDEX IF NOT EXISTS idx_phrases_deck_content ON phrases(deck_uuid, content)",
    "CREATE INDEX IF NOT EXISTS idx_phrases_deck_cue ON phrases(deck_uuid, cue)",
    "CREATE INDEX IF NOT EXISTS idx_text_history_items_deck_updated ON "
    "text_history_items(deck_uuid, updated_at DESC)",
    "CREATE INDEX IF NOT EXISTS idx_search_history_deck_query_used ON "
    "search_history_records(deck_uuid, query, last_used_at)",
};

// Index statement n (1 to 11) of the numbering above.
std::string_view indexSql(int number);

// Partial indices for the worker's counts, due count and random draws, beyond
// the declared schema: created at every opening, after any creation or
// upgrade, when missing (the version stays 17). A statement that names one
// with INDEXED BY must repeat its WHERE terms exactly, or SQLite cannot use it.
// Live phrases: the deck counts, live and never answered.
inline constexpr std::string_view kLivePhrasesIndexSql =
    "CREATE INDEX IF NOT EXISTS idx_phrases_live_deck_answered ON phrases(deck_uuid, "
    "last_answered_at) WHERE deleted_at IS NULL";
// Phrases that may be reviewed or drawn: the due count and the learnt draw
// read it alone, without the table.
inline constexpr std::string_view kReviewablePhrasesIndexSql =
    "CREATE INDEX IF NOT EXISTS idx_phrases_reviewable_deck_due ON phrases(deck_uuid, "
    "next_repeat_at, postpone_repeat_till, last_answered_at) WHERE deleted_at IS NULL AND cue <> "
    "'' AND content <> ''";
inline constexpr std::array<std::string_view, 2> kQueryIndexSql = {kLivePhrasesIndexSql,
                                                                   kReviewablePhrasesIndexSql};

}  // namespace mivor::db
