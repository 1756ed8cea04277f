#include "core/errors.h"
#include "database/sqlite_exception.h"
#include "database/typed_rows.h"
#include "database_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivor::test {
namespace {

class TransactionTest : public DatabaseFileTest {
protected:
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
    EXPECT_EQ(trace.startingWith({"BEGIN", "SAVEPOINT", "ROLLBACK", "RELEASE", "COMMIT"}),
              (std::vector<std::string>{"BEGIN IMMEDIATE TRANSACTION", "SAVEPOINT s1",
                                        "ROLLBACK TO s1", "RELEASE s1", "COMMIT TRANSACTION"}));
    EXPECT_EQ(keys(), (std::vector<std::string>{"outer-after", "outer-before"}));
    EXPECT_FALSE(connection().inTransaction());
}

TEST_F(TransactionTest, SecondLevelIsNamedByDepthAndReturnsTheBodysValue) {
    TraceRecorder trace(database());
    const int result = database().transaction([&] {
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
            throw core::ArgumentError("bad input", "name");
        });
        FAIL() << "the body's exception was swallowed";
    } catch (const core::ArgumentError& error) {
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
        const db::ForeignKeysOffScope off(connection());
        database().transaction([&] { insertPhrase(kPhraseA, kDeckA); });  // deck arrives later
        throw core::PlainException("pull failed");
    } catch (const core::PlainException&) {
    }
    EXPECT_EQ(connection().select("PRAGMA foreign_keys").at(0).integer("foreign_keys"), 1);
    EXPECT_EQ(count("phrases"), 1);
    try {
        insertPhrase(kPhraseB, kDeckB);
        FAIL() << "enforcement is not back";
    } catch (const db::SqliteException& error) {
        EXPECT_STREQ(error.what(), "FOREIGN KEY constraint failed");
    }
}

}  // namespace
}  // namespace mivor::test
