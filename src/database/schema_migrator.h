#pragma once

// Brings a freshly opened file to schema version 17: creation for a new file,
// the upgrade steps 2 to 16 for an older one. Either runs, together with the
// user_version write, in one transaction, so a failure leaves the file exactly
// as it was (table rebuilds nest as savepoints).

#include <functional>
#include <string_view>
#include <vector>

namespace mivor::db {

class SqliteHandle;
struct TableDefinition;

class SchemaMigrator {
public:
    // Called with a step's number before the step runs (tests inject failures).
    using StepHook = std::function<void(int step)>;

    explicit SchemaMigrator(SqliteHandle& handle, StepHook beforeStep = {});

    // Throws PlainException "Database schema version N is newer than
    // supported version 17" above 17, and "Database schema version N is not a
    // valid version" below 0.
    static void requireSupported(int storedVersion);

    // Creates or upgrades from `storedVersion` and writes version 17; does
    // nothing at 17. Throws like requireSupported without writing anything;
    // any failure of a step is thrown as it came.
    void migrate(int storedVersion);

    // Creates those of kQueryIndexSql that the file lacks (run after
    // migrate); a file that has them all sees one read of sqlite_master and
    // nothing else. Throws SQLite's failures.
    void ensureQueryIndexes();

    // A column's new value while a table is rebuilt (SQL expression text).
    struct Fill {
        std::string_view column;
        std::string_view expression;
    };

    // Changes the table to its current definition keeping its rows: new table
    // "tmp_for_copy_<name>", copy, drop, rename, replay of the table's index
    // SQL. Must run with foreign keys off when a transaction is open.
    void rebuildTable(const TableDefinition& table, const std::vector<Fill>& fills);

private:
    void create();
    void upgrade(int from);
    void step(int number);
    void createTable(std::string_view name);
    // ALTER TABLE … ADD COLUMN with the column's current definition, only when
    // PRAGMA table_info does not list it yet.
    void addColumnIfMissing(std::string_view table, std::string_view column);

    SqliteHandle& m_handle;
    StepHook m_beforeStep;
};

}  // namespace mivor::db
