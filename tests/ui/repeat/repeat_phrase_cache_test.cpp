/*
 * Checks the one-slot repeat phrase cache against a fake clock that counts microseconds. A stored
 * phrase is handed out at most once, only while younger than a minute, and only to a caller whose
 * uuid differs from it. Any take empties the slot, and the later tests cover replacement by a new
 * store and invalidation by uuid.
 */
#include "ui/repeat/repeat_phrase_cache.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace mivor::ui {
namespace {

// One second on the fake clock, which counts microseconds.
constexpr std::int64_t kCacheSecond = 1'000'000;

db::Phrase phrase(const std::string& uuid) {
    db::Phrase made;
    made.phraseUuid = uuid;
    made.content = "content of " + uuid;
    return made;
}

struct TakeRow {
    const char* name;
    // How long after storing "p2" the slot is taken, in microseconds.
    std::int64_t takenAfter;
    // The uuid the taker must differ from.
    const char* answered;
    // Whether takeIfDifferentFrom must return the stored phrase.
    bool expectPhrase;
    friend void PrintTo(const TakeRow& row, std::ostream* os) { *os << row.name; }
};

class RepeatPhraseCacheTakeTest : public testing::TestWithParam<TakeRow> {};

TEST_P(RepeatPhraseCacheTakeTest, TakesOnlyAFreshDifferentPhraseAndAlwaysEmptiesTheSlot) {
    const TakeRow& row = GetParam();
    test::FakeClock clock(1'700'000'000 * kCacheSecond);
    RepeatPhraseCache cache(clock);
    cache.store(phrase("p2"));
    clock.advance(row.takenAfter);

    const std::optional<db::Phrase> taken = cache.takeIfDifferentFrom(row.answered);

    EXPECT_EQ(taken.has_value(), row.expectPhrase);
    if (taken) {
        EXPECT_EQ(taken->phraseUuid, "p2");
    }
    EXPECT_TRUE(cache.isEmpty());
    // A second take finds nothing, whatever the first one returned.
    EXPECT_FALSE(cache.takeIfDifferentFrom("p1").has_value());
}

// The lifetime boundary is exclusive: 60 s minus 1 µs still yields "p2", while exactly 60 s does
// not.
INSTANTIATE_TEST_SUITE_P(
    Rows, RepeatPhraseCacheTakeTest,
    testing::Values(TakeRow{"Fresh", 0, "p1", true}, TakeRow{"JustBeforeExpiry", 60 * kCacheSecond - 1, "p1", true},
                    TakeRow{"AtExpiry", 60 * kCacheSecond, "p1", false}, TakeRow{"Expired", 61 * kCacheSecond, "p1", false},
                    TakeRow{"SamePhrase", 0, "p2", false}),
    [](const testing::TestParamInfo<TakeRow>& row) { return std::string(row.param.name); });

TEST(RepeatPhraseCacheTest, AStoreReplacesTheSlotAndRestartsItsLifetime) {
    test::FakeClock clock(0);
    RepeatPhraseCache cache(clock);
    cache.store(phrase("p2"));
    clock.advance(50 * kCacheSecond);
    cache.store(phrase("p3"));
    // p3 is now 50 s old, not 100 s, because its store restarted the lifetime, so it is still
    // fresh when taken.
    clock.advance(50 * kCacheSecond);

    const std::optional<db::Phrase> taken = cache.takeIfDifferentFrom("p1");

    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->phraseUuid, "p3");
}

TEST(RepeatPhraseCacheTest, InvalidateEmptiesOnlyForThePhraseInTheSlot) {
    test::FakeClock clock(0);
    RepeatPhraseCache cache(clock);
    cache.store(phrase("p2"));

    // A uuid other than the stored one leaves the slot as it is.
    cache.invalidate("p1");
    EXPECT_FALSE(cache.isEmpty());
    cache.invalidate("p2");
    EXPECT_TRUE(cache.isEmpty());
}

}  // namespace
}  // namespace mivor::ui
