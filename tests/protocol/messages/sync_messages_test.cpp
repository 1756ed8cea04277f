/*
 * Checks the sync message helpers. objectCaseText names which oneof member of a SyncObject is set,
 * and the make* builders fill only the fields they are given, with writeJson showing exactly which
 * fields were set.
 */
#include "protocol/messages/sync_messages.h"

#include "protocol/messages/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace mivor::proto {
namespace {

// A fresh object reports notSet. Each mutable_ call switches the oneof to that member, so the text
// follows the last member touched.
TEST(SyncMessagesTest, CaseTextNamesTheOneOfMember) {
    sync::v1::SyncObject object;
    EXPECT_EQ(objectCaseText(object), "SyncObject_Object.notSet");
    object.mutable_deck();
    EXPECT_EQ(objectCaseText(object), "SyncObject_Object.deck");
    object.mutable_phrase();
    EXPECT_EQ(objectCaseText(object), "SyncObject_Object.phrase");
    object.mutable_persisted_monthly_stat();
    EXPECT_EQ(objectCaseText(object), "SyncObject_Object.persistedMonthlyStat");
}

// version 0, an empty content and the unspecified enum are still written, so the builders set them
// explicitly, while fields never passed stay absent.
TEST(SyncMessagesTest, BuildersSetOnlyTheGivenValues) {
    const auto deck = makeDeck({.deckUuid = "d", .version = 0, .targetLanguages = {"eng", "deu"}});
    EXPECT_EQ(writeJson(deck), R"({"deckUuid":"d","version":"0","targetLanguages":["eng","deu"]})");
    const auto phrase = makePhrase({.content = "", .cueMimeType = sync::v1::MIME_TYPE_UNSPECIFIED});
    EXPECT_EQ(writeJson(phrase), R"({"content":"","cueMimeType":"MIME_TYPE_UNSPECIFIED"})");
}

// With only mutationUuid given, baseVersion and queuedAt still appear as "0", so the push item
// builder always sets them. When an object is given, the item's oneof holds it with its values.
TEST(SyncMessagesTest, PushItemAlwaysCarriesItsHeader) {
    const auto bare = makePushItem({.mutationUuid = "m"});
    EXPECT_EQ(writeJson(bare), R"({"mutationUuid":"m","baseVersion":"0","queuedAt":"0"})");
    sync::v1::PersistedMonthlyStat stat;
    stat.set_n_answers(2);
    const auto item =
        makePushItem({.mutationUuid = "m", .baseVersion = 4, .queuedAt = 9, .object = stat});
    EXPECT_EQ(item.object_case(), sync::v1::PushItem::kPersistedMonthlyStat);
    EXPECT_EQ(item.persisted_monthly_stat().n_answers(), 2);
}

}  // namespace
}  // namespace mivor::proto
