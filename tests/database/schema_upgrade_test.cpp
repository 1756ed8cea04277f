// Old files, rebuilt from scripts, reach version 17 with their rows, and end
// up structurally identical to a fresh file.

#include "core/errors.h"
#include "database/typed_rows.h"
#include "database_test_support.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>

namespace mivor::test {
namespace {

struct OldVersionRow {
    const char* name;
    const char* script;
    int version;
};

void PrintTo(const OldVersionRow& row, std::ostream* out) {
    *out << row.name;
}

// Table, index and foreign-key structure, as PRAGMA reports it.
std::vector<RawRow> structure(RawSqlite& raw) {
    std::vector<RawRow> result;
    for (const RawRow& table :
         raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        // RawSqlite renders each value with a two-character type tag such as "t:"; substr(2)
        // strips it to get the bare name.
        const std::string name = table[0].substr(2);
        result.push_back({"table " + name});
        // table_xinfo, unlike table_info, also lists hidden and generated columns.
        for (RawRow& row : raw.rows("PRAGMA table_xinfo(" + name + ")")) {
            result.push_back(std::move(row));
        }
        for (RawRow& row : raw.rows("PRAGMA foreign_key_list(" + name + ")")) {
            result.push_back(std::move(row));
        }
        // Indexes sorted by name so creation order does not matter; unique, origin and partial
        // separate a UNIQUE constraint from a CREATE INDEX and a partial index from a full one.
        for (const RawRow& index :
             raw.rows("SELECT name, \"unique\", origin, partial FROM pragma_index_list('" + name +
                      "') ORDER BY name")) {
            result.push_back(index);
            // index_xinfo includes the auxiliary columns (such as rowid) as well as the key
            // columns.
            for (RawRow& row : raw.rows("PRAGMA index_xinfo('" + index[0].substr(2) + "')")) {
                result.push_back(std::move(row));
            }
        }
    }
    // Explicit indexes keep their CREATE text, which also holds a partial index's WHERE clause;
    // automatic indexes have NULL sql and are skipped.
    for (RawRow& row :
         raw.rows("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                  "ORDER BY name")) {
        result.push_back(std::move(row));
    }
    return result;
}

// The whole content of a file as text: the schema entries in the order
// SQLite keeps them, every table's rows with their rowids, and user_version.
// One line per row, values as RawSqlite renders them, separated by tabs
// (tabs, newlines and backslashes inside values escaped).
std::string contentDump(const std::filesystem::path& path) {
    // The result must equal the recorded .upgraded file byte for byte, so every step here fixes an
    // order.
    RawSqlite raw(path);
    std::string text;
    // Escaping keeps one row per line. For example a value a<TAB>b is written a\tb, so it cannot
    // be taken for two columns. A backslash is doubled first, so a literal \t in data stays
    // distinct.
    const auto append = [&text](const RawRow& row) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Tab before every value but the first.
            text += i == 0 ? "" : "\t";
            for (const char c : row[i]) {
                switch (c) {
                    case '\\':
                        text += "\\\\";
                        break;
                    case '\t':
                        text += "\\t";
                        break;
                    case '\n':
                        text += "\\n";
                        break;
                    default:
                        text += c;
                }
            }
        }
        text += '\n';
    };
    // Schema entries ordered by rowid keep the order SQLite stored them in, so a table rebuilt in
    // a different order shows up even when its structure matches.
    for (const RawRow& row :
         raw.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid")) {
        append(row);
    }
    for (const RawRow& table :
         raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        const std::string name = table[0].substr(2);
        append({"rows of " + name});
        // rowid is dumped with the row so renumbered rows differ, not only changed values.
        for (const RawRow& row : raw.rows("SELECT rowid, * FROM " + name + " ORDER BY rowid")) {
            append(row);
        }
    }
    // The version goes last, after all the rows.
    append({"user_version", std::to_string(raw.integer("PRAGMA user_version"))});
    return text;
}

// Whether each constraint probe is accepted; each runs in a transaction that
// is rolled back.
std::vector<std::string> probeConstraints(const std::filesystem::path& path) {
    RawSqlite raw(path);
    // SQLite leaves foreign key enforcement off on each new connection; without this the "missing
    // deck" probe would be accepted in both files and prove nothing.
    raw.exec("PRAGMA foreign_keys = ON;");
    // The deck each probe run inserts first, so probes that need an existing deck pass their
    // foreign key and only the probed constraint decides.
    const std::string deck = "X'0000000000000000000000000000aaaa'";
    // The cue for "cue too long" is 1001 characters: hex(zeroblob(1001)) is 2002 zeros, and
    // replacing each '00' pair with 'x' gives 1001 x's.
    const std::vector<std::pair<std::string, std::string>> probes = {
        {"3-byte answers",
         "INSERT INTO phrases (phrase_uuid, deck_uuid, content, cue, answers, next_repeat_at, "
         "postpone_repeat_till, created_at) VALUES (X'0000000000000000000000000000bbbb', " +
             deck + ", 'c', 'q', X'000000', 1, 1, 1)"},
        {"status 8",
         "INSERT INTO outboxes (mutation_uuid, object_uuid, object_type, object_data, "
         "base_version, queued_at, last_attempt_status) VALUES (X'01', X'02', 'deck', "
         "'{}', 0, 1, 8)"},
        {"Deck",
         "INSERT INTO outboxes (mutation_uuid, object_uuid, object_type, object_data, "
         "base_version, queued_at) VALUES (X'01', X'02', 'Deck', '{}', 0, 1)"},
        {"persisted_monthly_stat",
         "INSERT INTO outboxes (mutation_uuid, object_uuid, object_type, object_data, "
         "base_version, "
         "queued_at) VALUES (X'01', X'02', 'persisted_monthly_stat', '{}', 0, 1)"},
        {"missing deck",
         "INSERT INTO ephemeral_monthly_stats (deck_uuid, month) VALUES "
         "(X'0000000000000000000000000000cccc', '202401')"},
        {"cue too long",
         "INSERT INTO text_history_items (text_history_item_uuid, deck_uuid, "
         "history_type, cue, updated_at) VALUES (X'03', " +
             deck + ", 'HISTORY_TYPE_ADDED', replace(hex(zeroblob(1001)), '00', 'x'), 1)"},
        {"sync_metadatas id 2", "INSERT INTO sync_metadatas (id, last_synced_at) VALUES (2, 1)"},
    };
    std::vector<std::string> outcomes;
    // Each probe runs in its own BEGIN/ROLLBACK, so no probe sees another's rows and the file
    // stays unchanged for later checks.
    for (const auto& [name, sql] : probes) {
        raw.exec(
            "BEGIN; INSERT INTO decks (deck_uuid, name, source_language, target_languages, "
            "created_at) VALUES (" +
            deck + ", 'probe', 'eng', '[]', 1);");
        // The probe may fail, so tryExec is used. The deck insert before it must succeed, so it
        // uses exec.
        const bool accepted = raw.tryExec(sql);
        raw.exec("ROLLBACK;");
        // Outcomes are kept as "name: accepted/refused" text so a mismatch in the comparison names
        // the probe.
        outcomes.push_back(name + (accepted ? ": accepted" : ": refused"));
    }
    return outcomes;
}

class SchemaUpgradeTest : public DatabaseFileTest,
                          public testing::WithParamInterface<OldVersionRow> {
protected:
    // The directory may not exist yet. The script is run through RawSqlite, which leaves the file
    // at its old version.
    void buildOldFile() {
        std::filesystem::create_directories(path().parent_path());
        RawSqlite(path()).exec(readOldSchemaScript(GetParam().script));
    }

    // A fresh file at 17 for comparison.
    std::filesystem::path freshFile() {
        // Sits beside the file under test, in the same directory.
        const auto fresh = path().parent_path() / "fresh.db";
        db::DatabaseConnection connection(fresh.string(), {});
        // Running one statement makes the connection set up the file. The connection is destroyed
        // on return, before the file is read raw.
        connection.execute("SELECT 1");
        return fresh;
    }
};

TEST_P(SchemaUpgradeTest, ReachesCurrentVersionKeepingRowsAndMatchingAFreshFile) {
    buildOldFile();
    const int version = GetParam().version;

    // Old rows, by table and column, for the columns the upgrade leaves alone.
    std::map<std::string, std::pair<std::string, std::vector<RawRow>>> oldRows;
    {
        // Read in a scope that ends before connection() is first used, so the old file is read as
        // the script left it.
        RawSqlite raw(path());
        // Guards against a script that states the wrong version in its row.
        ASSERT_EQ(raw.integer("PRAGMA user_version"), version);
        for (const RawRow& table :
             raw.rows("SELECT name FROM sqlite_master WHERE type = 'table'")) {
            const std::string name = table[0].substr(2);
            std::string columns;
            for (const RawRow& column : raw.rows("PRAGMA table_info(" + name + ")")) {
                // Column names come from the old schema, so columns the upgrade adds are not
                // compared.
                const std::string columnName = column[1].substr(2);
                if (name == "phrases" &&
                    (columnName == "answers" || columnName == "last_answered_at")) {
                    continue;  // reset by steps 7 and 8; checked on their own below
                }
                columns += (columns.empty() ? "" : ", ") + columnName;
            }
            // Keyed by table name, with the column list kept so the same SELECT can run on the
            // upgraded file.
            oldRows[name] = {columns,
                             raw.rows("SELECT " + columns + " FROM " + name + " ORDER BY rowid")};
        }
    }

    // This first use of connection() runs the upgrade.
    EXPECT_EQ(connection().select("PRAGMA user_version").at(0).integer("user_version"), 17);

    for (const auto& [table, content] : oldRows) {
        // renderRows gives the same tagged values as RawSqlite, so old and new rows compare
        // directly.
        EXPECT_EQ(renderRows(connection(),
                             "SELECT " + content.first + " FROM " + table + " ORDER BY rowid"),
                  content.second)
            << "rows of " << table;
    }
    // Every row reads through the typed layer.
    for (const auto& row : connection().select("SELECT * FROM decks")) {
        // Throws if any stored value no longer fits the typed reader, for example a missing
        // required column.
        EXPECT_NO_THROW(db::readDeck(row));
    }
    for (const auto& row : connection().select("SELECT * FROM phrases")) {
        EXPECT_NO_THROW(db::readPhrase(row));
    }
    for (const auto& row : connection().select("SELECT * FROM outboxes")) {
        EXPECT_NO_THROW(db::readOutboxItem(row));
    }

    const auto fresh = freshFile();
    {
        RawSqlite upgradedRaw(path());
        RawSqlite freshRaw(fresh);
        EXPECT_EQ(structure(upgradedRaw), structure(freshRaw));
        // A healthy file's integrity_check returns the single row "ok", shown with its type tag.
        EXPECT_EQ(upgradedRaw.rows("PRAGMA integrity_check"), (std::vector<RawRow>{{"t:ok"}}));
        EXPECT_TRUE(upgradedRaw.rows("PRAGMA foreign_key_check").empty());
    }
    // Both sides must accept and refuse the same probes.
    EXPECT_EQ(probeConstraints(path()), probeConstraints(fresh));
}

// The upgraded file, row by row with rowids and schema entry by schema entry,
// against the dump an upgrade of the same script gave when the dump was
// recorded (old_schemas/<script>.upgraded): a faster upgrade must give
// exactly the same file content.
TEST_P(SchemaUpgradeTest, GivesExactlyTheRecordedRowsAndSchema) {
    buildOldFile();
    EXPECT_EQ(connection().select("PRAGMA user_version").at(0).integer("user_version"), 17);
    const std::string script = GetParam().script;
    // The recorded dump sits beside the script as <script>.upgraded.
    EXPECT_EQ(contentDump(path()), readOldSchemaScript(script + ".upgraded"));
}

// Two scripts share version 15: one with the device column, one without, so both paths of that
// step are covered.
INSTANTIATE_TEST_SUITE_P(
    Database, SchemaUpgradeTest,
    testing::Values(OldVersionRow{"V1", "v01.sql", 1}, OldVersionRow{"V6", "v06.sql", 6},
                    OldVersionRow{"V7", "v07.sql", 7}, OldVersionRow{"V12", "v12.sql", 12},
                    OldVersionRow{"V13", "v13.sql", 13}, OldVersionRow{"V15", "v15.sql", 15},
                    OldVersionRow{"V15WithDevice", "v15_device.sql", 15},
                    OldVersionRow{"V16", "v16.sql", 16}),
    [](const testing::TestParamInfo<OldVersionRow>& row) { return std::string(row.param.name); });

class SchemaUpgradeStepTest : public DatabaseFileTest {
protected:
    // Same as the parameterized fixture, but each test names its own script.
    void buildOldFile(const char* script) {
        std::filesystem::create_directories(path().parent_path());
        RawSqlite(path()).exec(readOldSchemaScript(script));
    }

    // Keyed by content, so the scripts must give each phrase its own content. answers become two
    // lowercase hex digits per byte; bytes 3c 00 bc 00 give "3c00bc00".
    std::map<std::string, std::pair<std::string, std::optional<std::int64_t>>> phraseHistories() {
        std::map<std::string, std::pair<std::string, std::optional<std::int64_t>>> histories;
        for (const auto& row : connection().select("SELECT * FROM phrases")) {
            const db::Phrase phrase = db::readPhrase(row);
            std::string hex;
            for (const auto byte : phrase.answers) {
                hex += fmt::format("{:02x}", byte);
            }
            histories[phrase.content] = {hex, phrase.lastAnsweredAt};
        }
        return histories;
    }
};

// Only a history whose answers and answered time agree survives step 7. An odd byte length, empty
// answers with a time, or answers without a time all reset to empty and null.
TEST_F(SchemaUpgradeStepTest, Version7ResetsOnlyInconsistentHistories) {
    buildOldFile("v07.sql");
    const auto histories = phraseHistories();
    using Entry = std::pair<std::string, std::optional<std::int64_t>>;
    EXPECT_EQ(histories.at("consistent"), (Entry{"3c00bc00", 5000}));
    EXPECT_EQ(histories.at("odd length"), (Entry{"", std::nullopt}));
    EXPECT_EQ(histories.at("empty with time"), (Entry{"", std::nullopt}));
    EXPECT_EQ(histories.at("answers without time"), (Entry{"", std::nullopt}));
    EXPECT_EQ(histories.at("never answered"), (Entry{"", std::nullopt}));
}

// From version 6, every phrase comes out of the upgrade with an empty history.
TEST_F(SchemaUpgradeStepTest, Version6PhrasesStartWithEmptyHistories) {
    buildOldFile("v06.sql");
    const auto histories = phraseHistories();
    ASSERT_EQ(histories.size(), 3U);
    for (const auto& [content, history] : histories) {
        EXPECT_EQ(history.first, "") << content;
        EXPECT_EQ(history.second, std::nullopt) << content;
    }
}

// Decks from before languages existed get "eng" as source and a one-item JSON list as targets.
TEST_F(SchemaUpgradeStepTest, Version12DecksGetEnglishLanguages) {
    buildOldFile("v12.sql");
    const auto rows = connection().select("SELECT * FROM decks");
    ASSERT_EQ(rows.size(), 2U);
    for (const auto& row : rows) {
        const db::Deck deck = db::readDeck(row);
        EXPECT_EQ(deck.sourceLanguage, "eng");
        EXPECT_EQ(deck.targetLanguages, R"(["eng"])");
        EXPECT_EQ(deck.targetLanguageList(), std::vector<std::string>{"eng"});
    }
}

TEST_F(SchemaUpgradeStepTest, DeviceColumnIsAddedOnlyWhereMissing) {
    buildOldFile("v15.sql");
    // Where the script lacked device_uuid the upgrade adds it, and the existing row reads null.
    EXPECT_TRUE(connection()
                    .select("SELECT device_uuid FROM text_history_items")
                    .at(0)
                    .isNull("device_uuid"));
    auto other = path().parent_path() / "with_device.db";
    RawSqlite(other).exec(readOldSchemaScript("v15_device.sql"));
    // A second connection on a file whose script already had the column; the existing value must
    // survive.
    db::DatabaseConnection withDevice(other.string(), {});
    EXPECT_EQ(
        withDevice.select("SELECT device_uuid FROM text_history_items").at(0).text("device_uuid"),
        "device-1");
}

// From version 6, steps 7 to 13 run. Step 13 throws from the hook, so the whole upgrade must roll
// back.
TEST_F(SchemaUpgradeStepTest, FailedStepLeavesTheFileAsItWasAndFailsEveryStatement) {
    buildOldFile("v06.sql");
    const auto before = dumpDatabase(path());

    std::vector<int> steps;
    db::ConnectionOptions options;
    // The hook runs before each step with that step's number.
    options.beforeUpgradeStep = [&steps](int step) {
        steps.push_back(step);
        if (step == 13) {
            throw core::StateError("injected failure in step 13");
        }
    };
    {
        db::DatabaseConnection failing(path().string(), options);
        // The second attempt must throw the same error without running any step again, so step 13
        // appears once in steps.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                failing.execute("SELECT 1");
                FAIL() << "the failed upgrade opened";
            } catch (const core::StateError& error) {
                // StateError's what() adds the "Bad state: " prefix to the message.
                EXPECT_STREQ(error.what(), "Bad state: injected failure in step 13");
            }
        }
    }
    EXPECT_EQ(steps, (std::vector<int>{7, 8, 9, 10, 11, 12, 13})) << "the failure is remembered";
    // After the failing connection is gone, the file is byte for byte what the script built.
    EXPECT_EQ(dumpDatabase(path()), before);

    // The fixture's own connection, without the hook, then upgrades the same file to 17 and keeps
    // its three phrases.
    EXPECT_EQ(connection().select("PRAGMA user_version").at(0).integer("user_version"), 17);
    EXPECT_EQ(count("phrases"), 3);
}

TEST_F(SchemaUpgradeStepTest, UpgradeRunsInOneTransactionWithRebuildsAsSavepoints) {
    buildOldFile("v12.sql");
    TraceRecorder trace(database());
    // Any first statement triggers the upgrade; count is just a convenient one.
    count("decks");
    EXPECT_EQ(trace.startingWith({"BEGIN", "COMMIT", "SAVEPOINT", "RELEASE", "ROLLBACK",
                                  "PRAGMA user_version", "pragma legacy_alter_table",
                                  "PRAGMA foreign_keys"}),
              (std::vector<std::string>{
                  "PRAGMA user_version;", "BEGIN IMMEDIATE TRANSACTION", "PRAGMA user_version;",
                  "PRAGMA foreign_keys", "SAVEPOINT s1", "pragma legacy_alter_table = 1;",
                  "pragma legacy_alter_table = 0;", "RELEASE s1", "PRAGMA user_version = 17;",
                  "COMMIT TRANSACTION", "PRAGMA foreign_keys = ON;", "PRAGMA foreign_keys;"}));
}

}  // namespace
}  // namespace mivor::test
