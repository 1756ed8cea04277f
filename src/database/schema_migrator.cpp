#include "database/schema_migrator.h"

#include "core/errors.h"
#include "database/schema.h"
#include "database/sqlite_handle.h"

#include <algorithm>
#include <string>
#include <utility>

namespace mivor::db {

namespace {

constexpr std::string_view kResetInconsistentAnswers =
    "UPDATE phrases SET answers = X'', last_answered_at = NULL WHERE answers IS NULL    OR "
    "(LENGTH(answers) % 2 != 0)    OR (LENGTH(answers) = 0 AND last_answered_at IS NOT NULL)    "
    "OR (LENGTH(answers) > 0 AND last_answered_at IS NULL)";

std::vector<std::string> columnNames(SqliteHandle& handle, std::string_view table) {
    std::vector<std::string> names;
    for (const ResultRow& row : handle.select("PRAGMA table_info(" + std::string(table) + ")")) {
        names.push_back(row.text("name"));
    }
    return names;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

SchemaMigrator::SchemaMigrator(SqliteHandle& handle, StepHook beforeStep)
    : m_handle(handle), m_beforeStep(std::move(beforeStep)) {}

void SchemaMigrator::requireSupported(int storedVersion) {
    // Writing 17 over a newer schema would hide it from the program that made it.
    if (storedVersion > kSchemaVersion) {
        throw core::PlainException("Database schema version " + std::to_string(storedVersion) +
                                   " is newer than supported version " +
                                   std::to_string(kSchemaVersion));
    }
    if (storedVersion < 0) {
        throw core::PlainException("Database schema version " + std::to_string(storedVersion) +
                                   " is not a valid version");
    }
}

void SchemaMigrator::migrate(int storedVersion) {
    if (storedVersion == kSchemaVersion) {
        return;
    }
    requireSupported(storedVersion);
    TransactionScope transaction(m_handle);
    // Another connection may have created or upgraded the schema since the
    // caller read the version (two connections opening a new file at once):
    // what to do is decided on the version read under the write lock.
    const int lockedVersion =
        static_cast<int>(m_handle.select("PRAGMA user_version;").at(0).integer("user_version"));
    if (lockedVersion == kSchemaVersion) {
        transaction.commit();
        return;
    }
    requireSupported(lockedVersion);
    if (lockedVersion == 0) {
        create();
    } else {
        upgrade(lockedVersion);
    }
    m_handle.execute("PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";");
    transaction.commit();
}

void SchemaMigrator::create() {
    for (const TableDefinition& table : schemaTables()) {
        m_handle.execute(table.createSql());
    }
    for (int index = 1; index <= 11; ++index) {
        m_handle.execute(indexSql(index));
    }
}

void SchemaMigrator::ensureQueryIndexes() {
    constexpr std::string_view kNameFrom = "IF NOT EXISTS ";
    for (const std::string_view sql : kQueryIndexSql) {
        const std::size_t from = sql.find(kNameFrom) + kNameFrom.size();
        const std::string name(sql.substr(from, sql.find(" ON ") - from));
        // Checked first, so that reopening a file writes nothing.
        if (m_handle
                .select("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'index' AND name = ?",
                        {name})
                .at(0)
                .integer("n") == 0) {
            m_handle.execute(sql);
        }
    }
}

void SchemaMigrator::step(int number) {
    if (m_beforeStep) {
        m_beforeStep(number);
    }
}

void SchemaMigrator::upgrade(int from) {
    if (from < 2) {
        step(2);
        createTable("phrases");
    }
    if (from < 3) {
        step(3);
        createTable("sync_locks");
    }
    if (from < 4) {
        step(4);
        createTable("sync_metadatas");
        // A version-1 file got phrases in its current form at step 2, with updated_at.
        addColumnIfMissing("decks", "updated_at");
        addColumnIfMissing("phrases", "updated_at");
    }
    if (from < 5) {
        step(5);
        createTable("outboxes");
    }
    if (from < 6) {
        step(6);
        createTable("settings");
    }
    // Steps 7 and 8 rebuild the phrases table and step 9 drops its first
    // index: dropped before the rebuilds, it is not built again by them only
    // to go. The file ends the same.
    if (from < 9) {
        m_handle.execute("DROP INDEX IF EXISTS idx_phrases_deck_uuid");
    }
    if (from < 7) {
        step(7);
        step(8);
        // Step 7 empties every history, so step 8 finds nothing inconsistent
        // to reset, and its rebuild would copy every row once more to the
        // definition step 7 already gave (rowids, order and schema text the
        // same): one rebuild does both.
        rebuildTable(schemaTable("phrases"), {{"answers", "X''"}, {"last_answered_at", "NULL"}});
    } else if (from < 8) {
        step(8);
        m_handle.execute(kResetInconsistentAnswers);
        rebuildTable(schemaTable("phrases"), {});
    }
    if (from < 9) {
        step(9);
        // Step 9 also created idx_phrases_deck_created on two columns, which
        // step 10, always run after it, drops for the four-column one: only
        // the indices that stay are built.
        m_handle.execute(
            "CREATE INDEX IF NOT EXISTS idx_phrases_deck_content ON phrases(deck_uuid, content)");
        m_handle.execute(
            "CREATE INDEX IF NOT EXISTS idx_phrases_deck_cue ON phrases(deck_uuid, cue)");
    }
    if (from < 10) {
        step(10);
        m_handle.execute("DROP INDEX IF EXISTS idx_phrases_deck_created");
        m_handle.execute(indexSql(7));
        m_handle.execute(indexSql(6));
    }
    if (from < 11) {
        step(11);
        createTable("ephemeral_daily_stats");
        createTable("ephemeral_monthly_stats");
        createTable("persisted_monthly_stats");
    }
    if (from < 12) {
        step(12);
        rebuildTable(schemaTable("outboxes"), {});
    }
    if (from < 13) {
        step(13);
        rebuildTable(schemaTable("decks"),
                     {{"source_language", "'eng'"}, {"target_languages", "'[\"eng\"]'"}});
    }
    if (from < 14) {
        step(14);
        createTable("dict_lookup_cache");
        createTable("dict_article_cache");
        createTable("dict_grep_cache");
        for (int index = 1; index <= 5; ++index) {
            m_handle.execute(indexSql(index));
        }
    }
    if (from < 15) {
        step(15);
        createTable("text_history_items");
        m_handle.execute(indexSql(10));
    }
    if (from < 16) {
        step(16);
        createTable("search_history_records");
        m_handle.execute(indexSql(11));
    }
    if (from == 15 || from == 16) {
        addColumnIfMissing("text_history_items", "device_uuid");
    }
}

void SchemaMigrator::createTable(std::string_view name) {
    m_handle.execute(schemaTable(name).createSql());
}

void SchemaMigrator::addColumnIfMissing(std::string_view table, std::string_view column) {
    if (contains(columnNames(m_handle, table), column)) {
        return;
    }
    const ColumnDefinition& definition = schemaTable(table).column(column);
    m_handle.execute("ALTER TABLE " + std::string(table) + " ADD COLUMN " +
                     std::string(definition.name) + " " + std::string(definition.definition));
}

void SchemaMigrator::rebuildTable(const TableDefinition& table, const std::vector<Fill>& fills) {
    const std::string name(table.name);
    const std::string copyName = "tmp_for_copy_" + name;

    const bool foreignKeys =
        m_handle.select("PRAGMA foreign_keys").at(0).integer("foreign_keys") != 0;
    const bool legacyAlterTable =
        m_handle.select("PRAGMA legacy_alter_table").at(0).integer("legacy_alter_table") != 0;
    if (foreignKeys) {
        // Inside a transaction SQLite ignores the switch, and dropping the old
        // table would then cascade into every referencing table.
        if (m_handle.inTransaction()) {
            throw core::StateError("Cannot rebuild " + name +
                                   " with foreign keys on inside a transaction");
        }
        m_handle.execute("PRAGMA foreign_keys = OFF;");
    }

    try {
        TransactionScope transaction(m_handle);
        std::vector<std::string> keptSql;
        for (const ResultRow& row : m_handle.select(
                 "SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ?;", {name})) {
            const std::string type = row.text("type");
            if (type != "table" && !row.isNull("sql")) {
                keptSql.push_back(row.text("sql"));
            }
        }

        m_handle.execute(table.createSql(copyName));

        const std::vector<std::string> oldColumns = columnNames(m_handle, name);
        std::string columnList;
        std::string valueList;
        for (const ColumnDefinition& column : table.columns) {
            const auto fill = std::find_if(fills.begin(), fills.end(), [&](const Fill& candidate) {
                return candidate.column == column.name;
            });
            const bool hasFill = fill != fills.end();
            if (!hasFill && !contains(oldColumns, column.name)) {
                continue;  // a new column without fill takes its default
            }
            if (!columnList.empty()) {
                columnList += ", ";
                valueList += ", ";
            }
            columnList += column.name;
            valueList += hasFill ? fill->expression : column.name;
        }
        m_handle.execute("INSERT INTO " + copyName + " (" + columnList + ") SELECT " + valueList +
                         " FROM " + name);
        m_handle.execute("DROP TABLE " + name);
        if (!legacyAlterTable) {
            m_handle.execute("pragma legacy_alter_table = 1;");
        }
        try {
            m_handle.execute("ALTER TABLE " + copyName + " RENAME TO " + name);
        } catch (...) {
            if (!legacyAlterTable) {
                try {
                    m_handle.execute("pragma legacy_alter_table = 0;");
                } catch (...) {
                    // The rename's failure is the one to report.
                }
            }
            throw;
        }
        if (!legacyAlterTable) {
            m_handle.execute("pragma legacy_alter_table = 0;");
        }
        for (const std::string& sql : keptSql) {
            m_handle.execute(sql);
        }
        transaction.commit();
    } catch (...) {
        if (foreignKeys) {
            try {
                m_handle.execute("PRAGMA foreign_keys = ON;");
            } catch (...) {
                // The rebuild's failure is the one to report.
            }
        }
        throw;
    }

    if (foreignKeys) {
        m_handle.execute("PRAGMA foreign_keys = ON;");
    }
}

}  // namespace mivor::db
