// The connection's wait for another connection's lock: as long as SQLite's
// busy timeout would wait, but with a beat about once an interval, so the
// worker can say that it is waiting and not stuck. Another connection on
// the same thread holds the write lock; the beat itself lets it go when a
// row says so, so nothing here depends on the machine's speed.

#include "database/database_connection.h"
#include "database/lock_wait.h"
#include "database/sqlite_exception.h"
#include "database_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace mivor::test {
namespace {

using namespace std::chrono_literals;

struct LockWaitRow {
    const char* name;
    db::LockWaitTiming timing;
    // Whether another connection holds the write lock when the write starts.
    bool held;
    // The beat at which the other connection lets the lock go; absent: never.
    std::optional<int> releaseAtBeat;
    // The write's failure text; absent: it is stored.
    std::optional<std::string> failure;
    int beats;
    friend void PrintTo(const LockWaitRow& row, std::ostream* os) { *os << row.name; }
};

class LockWaitTest : public DatabaseFileTest, public testing::WithParamInterface<LockWaitRow> {};

TEST_P(LockWaitTest, AWriteWaitsForTheLockWithBeatsUntilReleasedOrTheTotalIsSpent) {
    const LockWaitRow& row = GetParam();
    count("decks");  // the file and its schema exist before anyone locks it
    auto holder = db::openMivorDatabaseConnection(path().string());
    int beats = 0;
    auto writer = db::openMivorDatabaseConnection(path().string(), row.timing, [&] {
        ++beats;
        if (row.releaseAtBeat && beats == *row.releaseAtBeat) {
            holder->execute("ROLLBACK;");
        }
    });
    writer->execute("SELECT 1;");
    if (row.held) {
        holder->execute("BEGIN IMMEDIATE;");
    }

    std::optional<std::string> failure;
    try {
        writer->transaction([&] { writer->execute("INSERT INTO settings (key, value) VALUES ('k', 'v');"); });
    } catch (const db::SqliteException& error) {
        failure = error.what();
    }

    EXPECT_EQ(failure, row.failure);
    EXPECT_EQ(beats, row.beats);
    EXPECT_EQ(count("settings WHERE key = 'k'"), row.failure ? 0 : 1);
    EXPECT_FALSE(writer->inTransaction());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LockWaitTest,
    testing::Values(
        LockWaitRow{"releasedAtTheSecondBeat", {.total = 5000ms, .beatInterval = 50ms}, true, 2, std::nullopt, 2},
        LockWaitRow{"neverReleased", {.total = 300ms, .beatInterval = 100ms}, true, std::nullopt,
                    "database is locked", 3},
        LockWaitRow{"noLockNoBeat", {.total = 300ms, .beatInterval = 100ms}, false, std::nullopt, std::nullopt, 0}),
    [](const testing::TestParamInfo<LockWaitRow>& row) { return std::string(row.param.name); });

// The back-off is SQLite's own, so the program's connection waits exactly
// as long in all as "PRAGMA busy_timeout" made it wait.
class LockWaitTotalTest : public testing::TestWithParam<std::chrono::milliseconds> {};

TEST_P(LockWaitTotalTest, TheWaitsAddUpToTheTotal) {
    const std::chrono::milliseconds total = GetParam();
    std::chrono::milliseconds waited{0};
    int attempt = 0;
    for (;; ++attempt) {
        const db::LockWaitHandler::Step step = db::LockWaitHandler::stepAt(attempt, total);
        EXPECT_EQ(step.waitedBefore, waited) << "attempt " << attempt;
        if (step.wait.count() <= 0) {
            break;
        }
        EXPECT_LE(step.wait, 100ms);
        waited += step.wait;
    }
    EXPECT_EQ(waited, total);
}

INSTANTIATE_TEST_SUITE_P(Totals, LockWaitTotalTest, testing::Values(10000ms, 300ms, 1ms, 0ms),
                         [](const testing::TestParamInfo<std::chrono::milliseconds>& row) {
                             return std::to_string(row.param.count()) + "ms";
                         });

}  // namespace
}  // namespace mivor::test
