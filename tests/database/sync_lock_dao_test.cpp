/*
 * Checks the single-row sync lease in sync_locks against the fixture's clock. A free row is taken,
 * a lease younger than ten minutes stays with its holder, and one at least ten minutes old passes
 * to the caller, while release deletes only the caller's own lease. It also checks the SQL an
 * acquisition sends, that two database objects on one file never both hold the lease, the one-row
 * sync cursor, and that each DAO accessor returns the same object every time.
 */
#include "database/sync_lock_dao.h"

#include "database/sync_metadata_dao.h"
#include "database_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace mivor::test {
namespace {

// Clock times are microseconds, so a minute is 60 s × 1,000,000 = 60,000,000.
constexpr std::int64_t kMinute = 60'000'000;

class SyncLockDaoTest : public DatabaseFileTest {
protected:
    db::SyncLockDao& lock() { return database().syncLockDao(); }

    // Cells render with a type prefix, so the lease reads back as id i:1, holder t:<holder> and
    // time i:<micros>.
    std::vector<RawRow> leaseRow() {
        return renderRows(connection(), "SELECT id, holder_id, acquired_at FROM sync_locks");
    }
    // Renders a time the way leaseRow() renders an integer cell, so expectations can be built from
    // clock values.
    std::string at(std::int64_t micros) { return "i:" + std::to_string(micros); }
};

TEST_F(SyncLockDaoTest, FreeLeaseIsTaken) {
    EXPECT_TRUE(lock().acquireLock("A"));
    EXPECT_EQ(leaseRow(), (std::vector<RawRow>{{"i:1", "t:A", at(clock().now())}}));
}

TEST_F(SyncLockDaoTest, YoungLeaseOfAnotherIsRefusedAndLeftAlone) {
    const auto taken = clock().now();
    ASSERT_TRUE(lock().acquireLock("A"));
    // Nine minutes is one short of the takeover age, so B is refused and the row keeps A with its
    // original time.
    clock().advance(9 * kMinute);
    EXPECT_FALSE(lock().acquireLock("B"));
    EXPECT_EQ(leaseRow(), (std::vector<RawRow>{{"i:1", "t:A", at(taken)}}));
}

TEST_F(SyncLockDaoTest, LeaseOfTenMinutesIsTakenOver) {
    ASSERT_TRUE(lock().acquireLock("A"));
    // Exactly ten minutes is enough, so the bound is inclusive, and the row takes B's id and the
    // current time.
    clock().advance(10 * kMinute);
    EXPECT_TRUE(lock().acquireLock("B"));
    EXPECT_EQ(leaseRow(), (std::vector<RawRow>{{"i:1", "t:B", at(clock().now())}}));

    // A's release after the takeover deletes nothing.
    lock().releaseLock("A");
    EXPECT_EQ(leaseRow().size(), 1U);
    lock().releaseLock("B");
    EXPECT_TRUE(leaseRow().empty());
}

TEST_F(SyncLockDaoTest, HolderGetsTrueWithoutRenewal) {
    const auto taken = clock().now();
    ASSERT_TRUE(lock().acquireLock("A"));
    clock().advance(5 * kMinute);
    // A repeat acquire by the holder reports success but leaves acquired_at at taken, so it does
    // not extend the lease.
    EXPECT_TRUE(lock().acquireLock("A"));
    EXPECT_EQ(leaseRow(), (std::vector<RawRow>{{"i:1", "t:A", at(taken)}}));
}

TEST_F(SyncLockDaoTest, AcquireIsOneTransactionAndDeleteAllOpensNone) {
    count("sync_locks");  // opens the file, whose creation is a transaction of its own
    TraceRecorder trace(database());
    lock().acquireLock("A");
    lock().deleteAll();
    // Acquisition is one immediate transaction: the conditional upsert inserts row 1, replaces a
    // holder whose time passes the bound, or does nothing, and the SELECT then reads the holder to
    // decide the result. deleteAll sends its DELETE with no BEGIN around it.
    EXPECT_EQ(trace.startingWith({"BEGIN", "COMMIT", "INSERT", "SELECT", "DELETE"}),
              (std::vector<std::string>{
                  "BEGIN IMMEDIATE TRANSACTION",
                  "INSERT INTO sync_locks (id, holder_id, acquired_at) VALUES (1, ?, ?) ON "
                  "CONFLICT(id) DO UPDATE SET holder_id = excluded.holder_id, acquired_at = "
                  "excluded.acquired_at WHERE sync_locks.acquired_at <= ?",
                  "SELECT holder_id FROM sync_locks WHERE id = 1", "COMMIT TRANSACTION",
                  "DELETE FROM sync_locks"}));
    EXPECT_TRUE(leaseRow().empty());
}

TEST_F(SyncLockDaoTest, TwoDatabasesOnOneFileNeverBothHoldTheLease) {
    auto other = openAnother();
    bool firstHolds = lock().acquireLock("A");
    bool secondHolds = other->syncLockDao().acquireLock("B");
    EXPECT_TRUE(firstHolds);
    EXPECT_FALSE(secondHolds);

    // After ten minutes the roles swap: the other object's B takes the lease over, and A is
    // refused against B's fresh time.
    clock().advance(10 * kMinute);
    secondHolds = other->syncLockDao().acquireLock("B");
    firstHolds = lock().acquireLock("A");
    EXPECT_TRUE(secondHolds);
    EXPECT_FALSE(firstHolds);

    // Once B releases, row 1 is gone, so A takes it as a free lease and B is refused again.
    other->syncLockDao().releaseLock("B");
    EXPECT_TRUE(lock().acquireLock("A"));
    EXPECT_FALSE(other->syncLockDao().acquireLock("B"));
}

TEST_F(SyncLockDaoTest, CursorKeepsOneRowWithTheLatestTime) {
    db::SyncMetadataDao& cursor = database().syncMetadataDao();
    // With no row there is no cursor; two upserts leave one row that holds the later value, 200.
    EXPECT_EQ(cursor.getLastSyncedAt(), std::nullopt);
    cursor.upsertLastSyncedAt(100);
    cursor.upsertLastSyncedAt(200);
    EXPECT_EQ(cursor.getLastSyncedAt(), 200);
    EXPECT_EQ(count("sync_metadatas"), 1);
    cursor.deleteAll();
    EXPECT_EQ(cursor.getLastSyncedAt(), std::nullopt);
}

TEST_F(SyncLockDaoTest, DaosAreMadeOnceAndKept) {
    EXPECT_EQ(&database().syncLockDao(), &database().syncLockDao());
    EXPECT_EQ(&database().outboxDao(), &database().outboxDao());
    EXPECT_EQ(&database().syncMetadataDao(), &database().syncMetadataDao());
}

}  // namespace
}  // namespace mivor::test
