/*
 * Tests the database's transaction wrapper: the outermost level sends BEGIN IMMEDIATE and COMMIT,
 * inner levels use savepoints named by depth, and a throwing body rolls back its own level and
 * rethrows its own exception. The foreign-key switch is refused inside a transaction, while
 * ForeignKeysOffScope restores enforcement as it exits. A parameterised suite makes SQLite roll
 * the whole transaction back itself, by an OR ROLLBACK conflict or a full disk, at several depths
 * and catch points, and checks that each later step fails with that original exception without
 * reaching SQLite and that nothing commits. Two last tests cover a failure SQLite undoes alone and
 * a body that commits by plain SQL.
 */
#include "core/errors.h"
#include "database/sqlite_exception.h"
#include "database/typed_rows.h"
#include "database_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

namespace mivor::test {
namespace {

class TransactionTest : public DatabaseFileTest {
protected:
    // Touching a table opens the file first, so its creation's transaction stays out of each
    // test's trace.
    void SetUp() override { count("decks"); }

    void addSetting(const std::string& key) {
        db::insertRow(connection(), db::SettingsCompanion::insert(key, "v"));
    }

    std::vector<std::string> keys() {
        std::vector<std::string> found;
        for (const auto& row : connection().select("SELECT key FROM settings ORDER BY key")) {
            found.push_back(row.text("key"));
        }
        return found;
    }
};

TEST_F(TransactionTest, CaughtInnerFailureUndoesOnlyTheSavepoint) {
    TraceRecorder trace(database());
    database().transaction([&] {
        addSetting("outer-before");
        try {
            database().transaction([&] {
                addSetting("inner");
                throw core::StateError("inner failed");
            });
        } catch (const core::StateError&) {
        }
        addSetting("outer-after");
    });
    // The caught inner throw rolls back to s1 and then releases it, so only the inner row is
    // undone and the outer level still commits.
    EXPECT_EQ(trace.startingWith({"BEGIN", "SAVEPOINT", "ROLLBACK", "RELEASE", "COMMIT"}),
              (std::vector<std::string>{"BEGIN IMMEDIATE TRANSACTION", "SAVEPOINT s1",
                                        "ROLLBACK TO s1", "RELEASE s1", "COMMIT TRANSACTION"}));
    EXPECT_EQ(keys(), (std::vector<std::string>{"outer-after", "outer-before"}));
    EXPECT_FALSE(connection().inTransaction());
}

TEST_F(TransactionTest, SecondLevelIsNamedByDepthAndReturnsTheBodysValue) {
    TraceRecorder trace(database());
    const int result = database().transaction([&] {
        // Depth 2 opens s1 and depth 3 opens s2; each level returns its body's value, so 7 passes
        // out through both savepoints and the commit.
        return database().transaction([&] { return database().transaction([] { return 7; }); });
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(
        trace.startingWith({"BEGIN", "SAVEPOINT", "RELEASE", "COMMIT"}),
        (std::vector<std::string>{"BEGIN IMMEDIATE TRANSACTION", "SAVEPOINT s1", "SAVEPOINT s2",
                                  "RELEASE s2", "RELEASE s1", "COMMIT TRANSACTION"}));
}

TEST_F(TransactionTest, ThrowingBodyLeavesNothingAndKeepsItsException) {
    TraceRecorder trace(database());
    try {
        database().transaction([&] {
            addSetting("a");
            database().transaction([&] { addSetting("b"); });
            // The inner level has already released its savepoint, yet the outer rollback undoes
            // both a and b, and no COMMIT is sent.
            throw core::ArgumentError("bad input", "name");
        });
        FAIL() << "the body's exception was swallowed";
    } catch (const core::ArgumentError& error) {
        // The exception leaves the wrapper unchanged, keeping its type and its formatted message.
        EXPECT_STREQ(error.what(), "Invalid argument(s) (name): bad input");
    }
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(trace.startingWith({"ROLLBACK", "COMMIT"}),
              std::vector<std::string>{"ROLLBACK TRANSACTION"});
}

TEST_F(TransactionTest, ConstraintFailureInsideRollsBackWithSqlitesMessage) {
    try {
        database().transaction([&] {
            addSetting("a");
            // The second "a" violates the key's UNIQUE constraint; SqliteException carries
            // SQLite's text, and the first insert is undone with it.
            addSetting("a");
        });
        FAIL();
    } catch (const db::SqliteException& error) {
        EXPECT_STREQ(error.what(), "UNIQUE constraint failed: settings.key");
    }
    EXPECT_TRUE(keys().empty());
}

TEST_F(TransactionTest, ForeignKeySwitchIsRefusedInsideATransaction) {
    database().transaction(
        [&] { EXPECT_THROW(database().setForeignKeysEnabled(false), core::StateError); });
    EXPECT_EQ(connection().select("PRAGMA foreign_keys").at(0).integer("foreign_keys"), 1);

    database().setForeignKeysEnabled(false);
    EXPECT_EQ(connection().select("PRAGMA foreign_keys").at(0).integer("foreign_keys"), 0);
    database().setForeignKeysEnabled(true);
    EXPECT_EQ(connection().select("PRAGMA foreign_keys").at(0).integer("foreign_keys"), 1);
}

TEST_F(TransactionTest, ForeignKeysOffScopeAllowsOrphansAndRestoresAfterAnException) {
    try {
        // Enforcement is off for the scope's lifetime and comes back when the scope is destroyed
        // during unwinding.
        const db::ForeignKeysOffScope off(connection());
        database().transaction([&] { insertPhrase(kPhraseA, kDeckA); });  // deck arrives later
        throw core::PlainException("pull failed");
    } catch (const core::PlainException&) {
    }
    EXPECT_EQ(connection().select("PRAGMA foreign_keys").at(0).integer("foreign_keys"), 1);
    // The orphan phrase written while enforcement was off stays in the table.
    EXPECT_EQ(count("phrases"), 1);
    try {
        // kDeckB was never inserted, so this insert shows enforcement is back.
        insertPhrase(kPhraseB, kDeckB);
        FAIL() << "enforcement is not back";
    } catch (const db::SqliteException& error) {
        EXPECT_STREQ(error.what(), "FOREIGN KEY constraint failed");
    }
}

// --- A transaction SQLite rolls back by itself ------------------------------------

// How a statement makes SQLite roll the whole transaction back.
enum class Fault {
    // An OR ROLLBACK conflict: "UNIQUE constraint failed: units.k".
    OrRollback,
    // A write beyond PRAGMA max_page_count: "database or disk is full".
    FullDisk,
};

// Gives each fault a readable name in gtest output.
void PrintTo(Fault fault, std::ostream* os) {
    *os << (fault == Fault::OrRollback ? "OrRollback" : "FullDisk");
}

// Where in the unit the failing statement runs and who catches it.
struct UnitShape {
    const char* name;
    // Nested transactions; the failing statement runs in the innermost.
    int levels;
    // The level whose body catches the failure and goes on.
    int caughtAt;
    // Whether the body that caught it first opens a savepoint.
    bool savepointFirst;
    friend void PrintTo(const UnitShape& shape, std::ostream* os) { *os << shape.name; }
};

class EndedUnitTest : public DatabaseFileTest,
                      public testing::WithParamInterface<std::tuple<Fault, UnitShape>> {
protected:
    // Each case writes to a table of its own that starts with the row "before", the key the
    // OrRollback fault duplicates.
    void SetUp() override {
        connection().execute("CREATE TABLE units (k TEXT PRIMARY KEY, v BLOB)");
        insert("before");
    }

    void insert(const std::string& key) {
        connection().execute("INSERT INTO units (k) VALUES (?)", {key});
    }

    std::vector<std::string> keys() {
        std::vector<std::string> found;
        for (const auto& row : connection().select("SELECT k FROM units ORDER BY k")) {
            found.push_back(row.text("k"));
        }
        return found;
    }

    // OR ROLLBACK on a duplicate key makes SQLite undo the whole transaction; the 200,000-byte
    // blob needs pages beyond the max_page_count the test sets for FullDisk.
    void causeFault(Fault fault) {
        if (fault == Fault::OrRollback) {
            connection().execute("INSERT OR ROLLBACK INTO units (k) VALUES ('before')");
        } else {
            connection().execute("INSERT INTO units (k, v) VALUES ('big', randomblob(200000))");
        }
    }

    // Opens the levels from `depth` inward, each writing a row first; the
    // innermost causes the fault, and the level shape.caughtAt catches it
    // and hands it to `goOn`.
    void runUnit(int depth, Fault fault, const UnitShape& shape,
                 const std::function<void(const std::exception&)>& goOn) {
        // Level 1 is the outermost call and opens the transaction; deeper calls nest inside it as
        // savepoints.
        database().transaction([&] {
            insert("level " + std::to_string(depth));
            try {
                if (depth == shape.levels) {
                    causeFault(fault);
                } else {
                    runUnit(depth + 1, fault, shape, goOn);
                }
            } catch (const std::exception& failure) {
                // Levels other than caughtAt rethrow, so the failure rises until it reaches that
                // level.
                if (depth != shape.caughtAt) {
                    throw;
                }
                goOn(failure);
            }
        });
    }
};

// Whatever the unit still tries after the failure (a statement, a read, a
// savepoint, the releases and the commit) fails with the failing statement's
// own exception and reaches SQLite no more; nothing of the unit is committed.
TEST_P(EndedUnitTest, EveryLaterStepFailsWithTheOriginalErrorAndNothingIsCommitted) {
    const auto& [fault, shape] = GetParam();
    if (fault == Fault::FullDisk) {
        // Capping the file at its current page count leaves no room for the large blob.
        const std::int64_t pages =
            connection().select("PRAGMA page_count").at(0).integer("page_count");
        connection().execute("PRAGMA max_page_count = " + std::to_string(pages));
    }
    const std::vector<std::string> before = keys();
    TraceRecorder trace(database());
    // These stay unset until goOn runs, so any step that fails before then counts as a deviation.
    const std::type_info* originalType = nullptr;
    std::string originalText;
    std::size_t tracedAtFailure = 0;
    // Each later step that ran, or failed otherwise, with what it did.
    std::vector<std::string> deviations;
    // A step that returns normally is recorded as having run; one that throws anything but the
    // original type with the original text is recorded with its message.
    const auto expectOriginal = [&](const std::string& step, const std::function<void()>& run) {
        try {
            run();
            deviations.push_back(step + " ran");
        } catch (const std::exception& failure) {
            if (originalType == nullptr || typeid(failure) != *originalType ||
                failure.what() != originalText) {
                deviations.push_back(step + " failed with " + failure.what());
            }
        }
    };
    const auto goOn = [&](const std::exception& failure) {
        originalType = &typeid(failure);
        originalText = failure.what();
        // Marks the trace length here, so any statement that reaches SQLite afterwards makes the
        // trace longer.
        tracedAtFailure = trace.statements().size();
        // The wrapper must already know that SQLite ended the transaction.
        EXPECT_TRUE(connection().transactionRolledBack());
        if (shape.savepointFirst) {
            expectOriginal("savepoint", [&] { database().transaction([&] { insert("inner"); }); });
        }
        expectOriginal("insert", [&] { insert("after"); });
        expectOriginal("select", [&] { keys(); });
        expectOriginal("savepoint", [&] { database().transaction([&] { insert("nested"); }); });
    };

    // The whole unit is a step too: after goOn returns, the remaining releases and the final
    // commit must throw the original exception out of runUnit.
    expectOriginal("commit", [&] { runUnit(1, fault, shape, goOn); });

    ASSERT_NE(originalType, nullptr) << "the failure was not caught";
    EXPECT_EQ(*originalType, typeid(db::SqliteException));
    EXPECT_EQ(originalText, fault == Fault::OrRollback ? "UNIQUE constraint failed: units.k"
                                                       : "database or disk is full");
    EXPECT_THAT(deviations, testing::IsEmpty());
    EXPECT_EQ(trace.statements().size(), tracedAtFailure)
        << "after the failure SQLite ran " << trace.statements().back();
    EXPECT_EQ(keys(), before);
    EXPECT_FALSE(connection().inTransaction());
    // Once the unit is over, the rolled-back flag is cleared as well.
    EXPECT_FALSE(connection().transactionRolledBack());

    // The next unit is a unit of its own again.
    connection().execute("PRAGMA max_page_count = 1000000");
    database().transaction([&] { insert("next"); });
    EXPECT_EQ(keys(), (std::vector<std::string>{"before", "next"}));
}

// Combines 2 faults with 5 shapes into 10 cases named fault then shape, such as
// OrRollbackNestedCaughtBetween: three levels caught at level 2, which opens a savepoint first.
INSTANTIATE_TEST_SUITE_P(
    Units, EndedUnitTest,
    testing::Combine(testing::Values(Fault::OrRollback, Fault::FullDisk),
                     testing::Values(UnitShape{"OneLevel", 1, 1, false},
                                     UnitShape{"SavepointAfterTheFailure", 1, 1, true},
                                     UnitShape{"NestedCaughtInside", 3, 3, false},
                                     UnitShape{"NestedCaughtOutside", 3, 1, false},
                                     UnitShape{"NestedCaughtBetween", 3, 2, true})),
    [](const testing::TestParamInfo<std::tuple<Fault, UnitShape>>& row) {
        return std::string(std::get<0>(row.param) == Fault::OrRollback ? "OrRollback"
                                                                       : "FullDisk") +
               std::get<1>(row.param).name;
    });

// A full disk that SQLite answers by undoing the one statement leaves the
// transaction open: the unit goes on and commits the rest.
TEST_F(TransactionTest, AFailureSqliteUndoesAloneLeavesTheUnitGoingOn) {
    addSetting("before");
    const std::int64_t pages = connection().select("PRAGMA page_count").at(0).integer("page_count");
    // The cap leaves room only for small rows, so "inside" fits and the fifty 3000-byte values do
    // not.
    connection().execute("PRAGMA max_page_count = " + std::to_string(pages));
    database().transaction([&] {
        addSetting("inside");
        // Many rows in one statement: SQLite undoes them alone.
        EXPECT_THROW(connection().execute(
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                         "i < 50) INSERT INTO settings (key, value) SELECT 'many ' || i, "
                         "randomblob(3000) FROM n"),
                     db::SqliteException);
        // The statement failed but SQLite kept the transaction open, so the flag stays false and
        // the unit goes on.
        EXPECT_FALSE(connection().transactionRolledBack());
        addSetting("later");
    });
    // None of the "many" rows remain, while the rows on both sides of the failure committed.
    EXPECT_EQ(keys(), (std::vector<std::string>{"before", "inside", "later"}));
}

// A transaction ended by a plain statement (here a COMMIT run by the body)
// ends the unit as a failure would: nothing later runs outside it.
TEST_F(TransactionTest, ATransactionEndedByThePlainStatementEndsTheUnit) {
    const std::string ended = "Bad state: The transaction was ended inside its unit of work";
    try {
        database().transaction([&] {
            addSetting("committed");
            // The body's own COMMIT ends the transaction early and commits "committed"; after that
            // the wrapper refuses statements with StateError instead of running them outside the
            // transaction.
            connection().execute("COMMIT TRANSACTION");
            try {
                addSetting("later");
                ADD_FAILURE() << "a statement ran outside the transaction";
            } catch (const core::StateError& error) {
                EXPECT_EQ(error.what(), ended);
            }
        });
        // At the end of the body the wrapper throws the same StateError instead of sending a
        // commit.
        FAIL() << "the unit committed";
    } catch (const core::StateError& error) {
        EXPECT_EQ(error.what(), ended);
    }
    // Only the row from before the plain COMMIT exists, and "later" was never written.
    EXPECT_EQ(keys(), std::vector<std::string>{"committed"});
    EXPECT_FALSE(connection().inTransaction());
}

}  // namespace
}  // namespace mivor::test
