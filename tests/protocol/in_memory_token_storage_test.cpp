/*
 * Drives the in-memory token storage double through one test on a TestLoop, checking partial
 * writes, a per-operation delay in virtual time, an injected write failure, call counting and
 * repeated clears.
 */
#include "support/in_memory_token_storage.h"

#include "core/errors.h"
#include "support/test_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace mivor::test {
namespace {

using namespace std::chrono_literals;
using Operation = InMemoryTokenStorage::Operation;

// The double keeps the storage contract its users rely on, and its knobs act
// in the loop's virtual time.
TEST(InMemoryTokenStorageTest, KeepsTheContractAndItsKnobsWork) {
    TestLoop loop;
    InMemoryTokenStorage storage("a1", "r1");

    // A nullopt refresh token keeps the stored one, so only the access token moves from a1 to a2.
    loop.run(storage.writeTokens("a2", std::nullopt));
    EXPECT_EQ(storage.accessToken(), "a2");
    EXPECT_EQ(storage.refreshToken(), "r1");

    storage.setDelay(Operation::ReadRefreshToken, 10s);
    const core::UtcMicros before = loop.now();
    EXPECT_EQ(loop.run(storage.readRefreshToken()), "r1");
    // The loop counts UtcMicros, so the 10 s delay shows as exactly 10'000'000 of virtual time.
    EXPECT_EQ(loop.now() - before, 10'000'000);

    storage.failWith(Operation::WriteTokens, "store locked");
    try {
        loop.run(storage.writeTokens("a3", "r3"));
        FAIL() << "written";
    } catch (const core::PlainException& failure) {
        EXPECT_STREQ(failure.what(), "Exception: store locked");
    }
    // The failed write left the access token at a2, and the next write at once succeeds, so the
    // injected failure hit only that one call.
    EXPECT_EQ(storage.accessToken(), "a2");
    loop.run(storage.writeTokens("a3", "r3"));
    EXPECT_EQ(storage.refreshToken(), "r3");
    // The failed attempt is counted as a call (three in all), but writes() keeps only the two that
    // succeeded.
    EXPECT_EQ(storage.callCount(Operation::WriteTokens), 3);
    EXPECT_EQ(storage.writes().size(), 2u);

    loop.run(storage.clearTokens());
    // A second clear on already empty storage must not throw or report a fatal text.
    loop.run(storage.clearTokens());
    EXPECT_EQ(loop.run(storage.readAccessToken()), std::nullopt);
    EXPECT_EQ(storage.refreshToken(), std::nullopt);
    EXPECT_TRUE(loop.fatalTexts().empty());
}

}  // namespace
}  // namespace mivor::test
