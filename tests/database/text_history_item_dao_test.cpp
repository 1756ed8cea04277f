/*
 * Tests the DAO over text_history_items on a database holding two decks. An upsert merges items
 * that share deck, type, content and cue, keeping the first UUID while taking a later time and a
 * known device; a per-deck cap keeps the hundred newest; content and cue are limited by
 * characters; and three cleanups remove pending drafts. The fixture's helpers upsert with an empty
 * cue and list a deck's items as sorted "type:content" strings.
 */
#include "database/text_history_item_dao.h"

#include "database/sqlite_exception.h"
#include "database_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mivor::test {
namespace {

constexpr const char* kAdded = "HISTORY_TYPE_ADDED";
constexpr const char* kPending = "HISTORY_TYPE_PENDING_ADDED";
constexpr const char* kDevice1 = "device-1";
constexpr const char* kDevice2 = "device-2";

class TextHistoryItemDaoTest : public DatabaseFileTest {
protected:
    // Items reference their deck, so both decks exist before any upsert.
    TextHistoryItemDaoTest() {
        insertDeck(kDeckA);
        insertDeck(kDeckB);
    }

    db::TextHistoryItemDao& items() { return database().textHistoryItemDao(); }

    // The cue is always empty here, so items made through this helper differ only by content,
    // type, device, deck and time.
    void upsert(const std::string& content, std::int64_t at, const char* type = kAdded,
                std::optional<std::string> device = std::nullopt, const char* deck = kDeckA) {
        items().upsertItem(content, "", deck, device, type, at);
    }

    // Sorted: items of equal time come in no defined order.
    std::vector<std::string> contents(const char* deck = kDeckA) {
        std::vector<std::string> result;
        for (const auto& item : items().getItemsForDeck(deck)) {
            // substr(13) drops the 13-character "HISTORY_TYPE_" prefix, so kAdded lists as
            // "ADDED".
            result.push_back(item.historyType.substr(13) + ":" + item.content);
        }
        std::sort(result.begin(), result.end());
        return result;
    }
};

TEST_F(TextHistoryItemDaoTest, UpsertKeepsTheItemTheLaterTimeAndTheKnownDevice) {
    upsert("haus", 500, kAdded, kDevice1);
    const auto first = items().getItemsForDeck(kDeckA).at(0);
    // Index 14 is the first character after the second hyphen in the 8-4-4-4-12 form.
    EXPECT_EQ(first.textHistoryItemUuid[14], '4');  // a random (version 4) UUID

    // An older time without a device changes nothing, so the whole item still equals first.
    upsert("haus", 300, kAdded, std::nullopt);  // older, no device
    auto item = items().getItemsForDeck(kDeckA).at(0);
    EXPECT_EQ(item, first);

    // A later time replaces both the time and the device but keeps the UUID.
    upsert("haus", 700, kAdded, kDevice2);
    item = items().getItemsForDeck(kDeckA).at(0);
    EXPECT_EQ(item.textHistoryItemUuid, first.textHistoryItemUuid);
    EXPECT_EQ(item.updatedAt, 700);
    EXPECT_EQ(item.deviceUuid, kDevice2);

    // Another type, deck or cue is another item with a UUID of its own.
    upsert("haus", 800, kPending, kDevice1);
    items().upsertItem("haus", "cue", kDeckA, std::nullopt, kAdded, 900);
    const auto all = items().getItemsForDeck(kDeckA);
    ASSERT_EQ(all.size(), 3U);
    // getItemsForDeck lists newest first, which puts the cue item, at 900, at index 0.
    EXPECT_EQ(all[0].cue, "cue");
    EXPECT_NE(all[0].textHistoryItemUuid, all[1].textHistoryItemUuid);
    EXPECT_NE(all[1].textHistoryItemUuid, all[2].textHistoryItemUuid);
}

TEST_F(TextHistoryItemDaoTest, CapKeepsTheHundredNewestOfTheDeck) {
    database().transaction([&] {
        for (int i = 0; i < 101; ++i) {
            // Since 7919 and 101 share no factor, (i * 7919) % 101 visits every value 0..100 once,
            // so the 101 items get the distinct times 1000..1100 in shuffled order; for i = 1,
            // 7919 % 101 = 41 gives time 1041.
            upsert("t" + std::to_string(i), 1000 + (i * 7919) % 101);  // shuffled times
        }
        upsert("other deck", 1, kAdded, std::nullopt, kDeckB);
    });
    // Only deck A is over the cap; deck B's single older item must survive.
    items().enforceCapForDeck(kDeckA);
    const auto kept = items().getItemsForDeck(kDeckA);
    ASSERT_EQ(kept.size(), 100U);
    // The oldest time, 1000, is dropped, so the last of the hundred kept is 1001.
    EXPECT_EQ(kept.back().updatedAt, 1001);
    EXPECT_EQ(items().getItemsForDeck(kDeckB).size(), 1U);
}

TEST_F(TextHistoryItemDaoTest, TextsAreLimitedToAThousandCharactersNotBytes) {
    std::string cyrillic;
    for (int i = 0; i < 1000; ++i) {
        cyrillic += "ж";  // two UTF-8 bytes
    }
    // A thousand two-byte characters are 2000 bytes but still fit in both content and cue, so the
    // limit counts characters.
    items().upsertItem(cyrillic, cyrillic, kDeckA, std::nullopt, kAdded, 1);
    EXPECT_EQ(items().getItemsForDeck(kDeckA).at(0).content, cyrillic);
    // One character more is refused for content and for cue alike.
    EXPECT_THROW(items().upsertItem(cyrillic + "ж", "", kDeckA, std::nullopt, kAdded, 2),
                 db::SqliteException);
    EXPECT_THROW(items().upsertItem("", cyrillic + "ж", kDeckA, std::nullopt, kAdded, 2),
                 db::SqliteException);
    // Empty content is refused too.
    EXPECT_THROW(items().upsertItem("", "", kDeckA, std::nullopt, kAdded, 2), db::SqliteException);
    // None of the failed upserts left a row, so only the first item exists.
    EXPECT_EQ(count("text_history_items"), 1);
}

TEST_F(TextHistoryItemDaoTest, PendingDraftCleanUps) {
    upsert("confirmed", 10, kAdded);
    upsert("confirmed", 20, kPending, kDevice1);
    upsert("draft old", 30, kPending, kDevice1);
    upsert("draft new a", 40, kPending, kDevice1);
    upsert("draft new b", 40, kPending, kDevice1);
    upsert("draft other device", 5, kPending, kDevice2);
    upsert("confirmed", 20, kPending, kDevice1, kDeckB);

    // kDevice1's pending "confirmed" goes because deck A has an ADDED item with that content; the
    // same draft in deck B stays.
    items().deletePendingDraftsSupersededByConfirmed(kDeckA);
    EXPECT_EQ(contents(),
              (std::vector<std::string>{"ADDED:confirmed", "PENDING_ADDED:draft new a",
                                        "PENDING_ADDED:draft new b", "PENDING_ADDED:draft old",
                                        "PENDING_ADDED:draft other device"}));

    // Of kDevice1's drafts only the one older than its newest goes (30 < 40); both drafts at 40
    // stay, as does the other device's older draft.
    items().deleteStalePendingDrafts(kDeckA, kDevice1);
    EXPECT_EQ(contents(), (std::vector<std::string>{"ADDED:confirmed", "PENDING_ADDED:draft new a",
                                                    "PENDING_ADDED:draft new b",
                                                    "PENDING_ADDED:draft other device"}));

    // Clearing removes every remaining pending draft of kDevice1 in deck A, both at 40 included,
    // and leaves kDevice2's.
    items().clearPendingDraft(kDeckA, kDevice1);
    EXPECT_EQ(contents(),
              (std::vector<std::string>{"ADDED:confirmed", "PENDING_ADDED:draft other device"}));
    EXPECT_EQ(contents(kDeckB), (std::vector<std::string>{"PENDING_ADDED:confirmed"}));
}

}  // namespace
}  // namespace mivor::test
