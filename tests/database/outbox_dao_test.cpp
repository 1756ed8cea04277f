/*
 * Tests the outbox DAO against a real database file: one queued item per object, replacing an item
 * when its object changes again, rejecting a repeated mutation, rebasing, and choosing or purging
 * items by retry time, attempt count and queue age. Each test builds items with newItem, whose
 * uuids come from small numbers through uuidNumber, and reads them back through the DAO or
 * count(). TraceRecorder shows which SQL statements a call issues. The fixture's clock supplies
 * queue and retry times, so advancing it reveals which time a row keeps.
 */
#include "database/outbox_dao.h"

#include "core/errors.h"
#include "database/sqlite_exception.h"
#include "database/typed_rows.h"
#include "database_test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

using db::OutboxItem;

// Writes n as the last 12 lowercase hex digits, so uuidNumber(1001) ends in 0000000003e9. Objects
// use 1000 plus a number, so they stay apart from mutations, which are all numbered below 1000
// here.
std::string uuidNumber(int n) {
    return fmt::format("01890a5d-0000-7000-8000-{:012x}", n);
}

class OutboxDaoTest : public DatabaseFileTest {
protected:
    db::OutboxDao& outbox() { return database().outboxDao(); }

    // A new item queued now, as the use cases make them.
    OutboxItem newItem(int mutation, int object, std::string data = "{}") {
        // Base version and attempt count start at 0 and the optional fields are empty, like an
        // item that has never been sent.
        return OutboxItem{uuidNumber(mutation),
                          uuidNumber(1000 + object),
                          "phrase",
                          std::move(data),
                          0,
                          clock().now(),
                          std::nullopt,
                          0,
                          std::nullopt,
                          std::nullopt};
    }

    // Keeps the DAO's order, so comparisons also check the order in which items come back.
    std::vector<std::string> mutations(const std::vector<OutboxItem>& items) {
        std::vector<std::string> ids;
        for (const OutboxItem& item : items) {
            ids.push_back(item.mutationUuid);
        }
        return ids;
    }
};

TEST_F(OutboxDaoTest, SecondChangeOfAnObjectReplacesTheQueuedOne) {
    db::insertOrReplace(database(), newItem(1, 1, R"({"v":1})"));
    const auto firstQueuedAt = clock().now();
    outbox().updateAttemptInfo(uuidNumber(1), clock().now() + 5, 3, 2, "conflict");
    // Advancing a minute gives the second item a later queuedAt, so the expected firstQueuedAt
    // shows that the replacement keeps the first queue time.
    clock().advance(60'000'000);

    OutboxItem second = newItem(2, 1, R"({"v":2})");
    second.baseVersion = 4;
    db::insertOrReplace(database(), second);

    const auto stored = outbox().getByObjectUuid(uuidNumber(1001));
    ASSERT_TRUE(stored.has_value());
    // The new mutation, data and base version are taken, while the retry time, attempt count and
    // text set by updateAttemptInfo are all cleared.
    EXPECT_EQ(*stored, (OutboxItem{uuidNumber(2), uuidNumber(1001), "phrase", R"({"v":2})", 4,
                                   firstQueuedAt, std::nullopt, 0, std::nullopt, std::nullopt}));
    EXPECT_EQ(count("outboxes"), 1);
}

TEST_F(OutboxDaoTest, RepeatedMutationIsALogicErrorAndKeepsTheFirst) {
    db::insertOrReplace(database(), newItem(1, 1, "first"));
    OutboxItem again = newItem(1, 1, "second");
    // The same mutation spelled in upper case is still the same mutation.
    for (char& c : again.mutationUuid) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // FAIL() is reached only if no StateError is thrown. The message quotes the ids as they were
    // passed, here in upper case.
    try {
        db::insertOrReplace(database(), again);
        FAIL();
    } catch (const core::StateError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Bad state: Attempting to insertOrReplace with the same mutation_uuid (" +
                      again.mutationUuid + ") and object_uuid (" + again.objectUuid +
                      "). This indicates a logic error.");
    }
    EXPECT_EQ(outbox().getByObjectUuid(uuidNumber(1001))->objectData, "first");
}

TEST_F(OutboxDaoTest, InsertOrReplaceNestsAsASavepoint) {
    count("outboxes");  // opens the file, whose creation is a transaction of its own
    TraceRecorder trace(database());
    // Inside an outer transaction, insertOrReplace opens savepoint s1 instead of a second BEGIN,
    // and releases it before the outer COMMIT.
    database().transaction([&] { db::insertOrReplace(database(), newItem(1, 1)); });
    EXPECT_EQ(trace.startingWith({"BEGIN", "SAVEPOINT", "RELEASE", "COMMIT"}),
              (std::vector<std::string>{"BEGIN IMMEDIATE TRANSACTION", "SAVEPOINT s1", "RELEASE s1",
                                        "COMMIT TRANSACTION"}));
}

TEST_F(OutboxDaoTest, PlainInsertOfAQueuedObjectFails) {
    outbox().insert(newItem(1, 1, "first"));
    // Unlike insertOrReplace, a plain insert for an object that is already queued is rejected by
    // SQLite, and the first row stays.
    EXPECT_THROW(outbox().insert(newItem(2, 1, "second")), db::SqliteException);
    EXPECT_EQ(outbox().getByObjectUuid(uuidNumber(1001))->objectData, "first");
}

TEST_F(OutboxDaoTest, RebaseChangesOnlyBaseVersionAndData) {
    outbox().insert(newItem(1, 1, R"({"v":1})"));
    outbox().updateAttemptInfo(uuidNumber(1), clock().now() + 5, 2, 7, "busy");
    outbox().insert(newItem(2, 2, "other"));
    OutboxItem expected = *outbox().getByObjectUuid(uuidNumber(1001));
    const OutboxItem other = *outbox().getByObjectUuid(uuidNumber(1002));

    outbox().rebase(uuidNumber(1), 6, R"({"v":6})");
    // Rebasing an unknown mutation neither throws nor touches any row. The attempt info set
    // earlier stays on the rebased row.
    outbox().rebase(uuidNumber(99), 9, "nobody");

    expected.baseVersion = 6;
    expected.objectData = R"({"v":6})";
    EXPECT_EQ(*outbox().getByObjectUuid(uuidNumber(1001)), expected);
    EXPECT_EQ(*outbox().getByObjectUuid(uuidNumber(1002)), other);
    EXPECT_EQ(count("outboxes"), 2);
}

TEST_F(OutboxDaoTest, ItemsToSendHonourRetryTimeAndAttempts) {
    const auto now = clock().now();
    outbox().insert(newItem(1, 1));
    // Rows as set up: 1 is due at exactly now and is sent; 2 is one microsecond late; 3 has 9
    // attempts and no retry time, so it is sent; 4 has reached 10 attempts and is left out.
    outbox().updateAttemptInfo(uuidNumber(1), now, 1, 6, std::nullopt);  // due exactly now
    outbox().insert(newItem(2, 2));
    outbox().updateAttemptInfo(uuidNumber(2), now + 1, 1, 6, std::nullopt);  // 1 µs too late
    outbox().insert(newItem(3, 3));
    outbox().updateAttemptInfo(uuidNumber(3), std::nullopt, 9, std::nullopt, std::nullopt);
    outbox().insert(newItem(4, 4));
    outbox().updateAttemptInfo(uuidNumber(4), std::nullopt, 10, std::nullopt, std::nullopt);
    // Updating a mutation that is not queued changes nothing.
    outbox().updateAttemptInfo(uuidNumber(99), std::nullopt, 1, std::nullopt, "nobody");

    EXPECT_EQ(mutations(outbox().getItemsToSend(now)),
              (std::vector<std::string>{uuidNumber(1), uuidNumber(3)}));

    TraceRecorder trace(database());
    const auto removed = outbox().deleteExceededAttempts();
    EXPECT_EQ(mutations(removed), std::vector<std::string>{uuidNumber(4)});
    EXPECT_EQ(removed.at(0).attemptCount, 10);
    // The exceeded rows are removed by a single DELETE.
    EXPECT_EQ(trace.startingWith({"DELETE"}).size(), 1U);
    EXPECT_EQ(count("outboxes"), 3);
}

TEST_F(OutboxDaoTest, BatchIsTheHundredOldest) {
    database().transaction([&] {
        for (int i = 0; i < 150; ++i) {
            OutboxItem item = newItem(i, i);
            item.queuedAt = 1'000'000 - i;  // later numbers are older
            outbox().insert(item);
        }
    });
    // Sorted by queue time, the batch runs from item 149 (999851) down to item 50 (999950); items
    // 0 to 49 wait for a later batch.
    const auto batch = outbox().getItemsToSend(clock().now());
    ASSERT_EQ(batch.size(), 100U);
    EXPECT_EQ(batch.front().queuedAt, 1'000'000 - 149);
    EXPECT_EQ(batch.back().queuedAt, 1'000'000 - 50);
}

TEST_F(OutboxDaoTest, StaleItemsAreThoseQueuedStrictlyBeforeTheCutOff) {
    for (int i = 0; i < 3; ++i) {
        OutboxItem item = newItem(i, i);
        item.queuedAt = 100 + i;
        outbox().insert(item);
    }
    // With cut-off 101, only the item queued at 100 is strictly before it. The one at 101 remains
    // and becomes the oldest.
    const auto removed = outbox().deleteStaleItems(101);
    EXPECT_EQ(mutations(removed), std::vector<std::string>{uuidNumber(0)});
    EXPECT_EQ(outbox().oldestQueuedAt(), 101);
}

// Only what the service has refused is given up for its age: an item it
// never saw may be an edit that replaced an old item (keeping that item's
// queue time) or one that a run had no room to send.
TEST_F(OutboxDaoTest, StaleRefusedItemsAreTheRefusedOnesQueuedBeforeTheCutOff) {
    struct Queued {
        int number;
        core::UtcMicros queuedAt;
        std::int64_t attempts;
    };
    const std::vector<Queued> queued{
        {1, 99, 0},   // old, never refused: kept
        {2, 98, 1},   // old, refused once: removed
        {3, 97, 9},   // old, refused often: removed
        {4, 100, 3},  // refused, queued at the cut-off: kept
        {5, 101, 1},  // refused, newer: kept
    };
    for (const Queued& entry : queued) {
        OutboxItem item = newItem(entry.number, entry.number);
        item.queuedAt = entry.queuedAt;
        item.attemptCount = entry.attempts;
        outbox().insert(item);
    }
    TraceRecorder trace(database());
    const auto removed = outbox().deleteStaleRefusedItems(100);
    // Removed items come back oldest first: 3 (queued 97) before 2 (queued 98).
    EXPECT_EQ(mutations(removed), (std::vector<std::string>{uuidNumber(3), uuidNumber(2)}));
    EXPECT_EQ(removed.at(0).attemptCount, 9);
    EXPECT_EQ(removed.at(0).queuedAt, 97);
    // One statement: no transaction of its own, no separate selection.
    EXPECT_EQ(trace.statements().size(), 1U);
    EXPECT_EQ(count("outboxes"), 3);
    EXPECT_TRUE(outbox().getByObjectUuid(uuidNumber(1001)).has_value());
    // A second purge with the same cut-off finds nothing left to remove.
    EXPECT_TRUE(outbox().deleteStaleRefusedItems(100).empty());
}

// Nothing qualifies for either purge, so each one only selects: two SELECT statements and no
// DELETE.
TEST_F(OutboxDaoTest, EmptyPurgesIssueNoDelete) {
    outbox().insert(newItem(1, 1));
    TraceRecorder trace(database());
    EXPECT_TRUE(outbox().deleteExceededAttempts().empty());
    EXPECT_TRUE(outbox().deleteStaleItems(0).empty());
    EXPECT_TRUE(trace.startingWith({"DELETE"}).empty());
    EXPECT_EQ(trace.startingWith({"SELECT"}).size(), 2U);
}

TEST_F(OutboxDaoTest, OldestQueuedAtIsNoneWhenEmpty) {
    EXPECT_EQ(outbox().oldestQueuedAt(), std::nullopt);
    outbox().insert(newItem(1, 1));
    // Deleting by mutation and by object each empty the table before the next insert.
    outbox().deleteByMutationUuid(uuidNumber(1));
    outbox().insert(newItem(2, 2));
    outbox().deleteByObjectUuid(uuidNumber(1002));
    EXPECT_EQ(count("outboxes"), 0);
    outbox().insert(newItem(3, 3));
    // With one row, the oldest queue time is that row's, taken from the fixture clock. After
    // deleteAll it is none again.
    EXPECT_EQ(outbox().oldestQueuedAt(), clock().now());
    outbox().deleteAll();
    EXPECT_EQ(outbox().oldestQueuedAt(), std::nullopt);
}

}  // namespace
}  // namespace mivor::test
