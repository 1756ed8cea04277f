/*
 * Tests two pieces: the speech-audio cache and the play use case built on it. The cache keys each
 * entry by a digest of the language and the whitespace-normalised text, and stores it as
 * "<key>.mp3" under "tts_cache" in the base directory. It caps the entry count at 50 and the total
 * size at kMaxTotalBytes, evicting the least recently used entries first. Its initialize() adopts
 * files already on disk without applying those caps. TtsUseCasesTest runs play() on the worker
 * loop against the fake service, whose audio is the bytes of the normalised text, and counts the
 * fetches the service receives.
 */
#include "application/usecases/tts_use_cases.h"

#include "application/usecases/file_io.h"
#include "application/usecases/tts_audio_cache.h"
#include "core/async/one_shot.h"
#include "core/async/spawn_guarded.h"
#include "core/crypto.h"
#include "protocol/input_history/virtual_service_test.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/this_coro.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::app {
namespace {

namespace fs = std::filesystem;
using test::Endpoint;
using testing::ElementsAre;

// Creates the parent directories first so a cache directory can be seeded before the cache is
// initialized, then writes the exact bytes in binary mode.
void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(TtsKey, IsTheDigestOfLanguageAndNormalisedText) {
    // "  le \t chat\n" normalises to "le chat": the ends are trimmed and the inner run of spaces
    // and a tab collapses to one space. The key is the SHA-256 hex of "fra:" followed by that
    // text.
    EXPECT_EQ(TtsAudioCache::hashTtsKey("fra", "  le \t chat\n"), core::sha256Hex("fra:le chat"));
    EXPECT_EQ(TtsAudioCache::hashTtsKey("fra", "le chat"),
              TtsAudioCache::hashTtsKey("fra", "le  chat "));
    EXPECT_NE(TtsAudioCache::hashTtsKey("fra", "chat"), TtsAudioCache::hashTtsKey("eng", "chat"));
}

class TtsAudioCacheTest : public testing::Test {
protected:
    // initialize() creates the "tts_cache" directory under the base path, which the first test
    // checks.
    TtsAudioCacheTest() { m_cache.initialize(); }

    std::string key(const std::string& text) const {
        return TtsAudioCache::hashTtsKey("fra", text);
    }

    // Stores `size` bytes of 'a' and returns the file path. The 10-byte default keeps 50 entries
    // far below the byte cap, so only the count limit acts.
    std::string put(const std::string& text, std::size_t size = 10) {
        return m_cache.put("fra", text, std::string(size, 'a'));
    }

    test::TempDir m_dir;
    // m_dir is declared first, so the temporary directory exists before the cache is built and
    // outlives it on destruction.
    TtsAudioCache m_cache{m_dir.path() / "support"};
};

TEST_F(TtsAudioCacheTest, StoresAFileNamedByTheKeyAndAnswersItFromMemory) {
    EXPECT_TRUE(fs::is_directory(m_dir.path() / "support" / "tts_cache"));
    const std::string path = m_cache.put("fra", "le chat", "mp3 bytes");
    EXPECT_EQ(path, (m_dir.path() / "support" / "tts_cache" / (key("le chat") + ".mp3")).string());
    std::ifstream file(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "mp3 bytes");
    // lookup() normalises like put(), so the padded text finds the same entry, while another
    // language misses.
    EXPECT_EQ(m_cache.lookup("fra", " le   chat "), path);
    EXPECT_EQ(m_cache.lookup("eng", "le chat"), std::nullopt);
    // A second put keeps the first bytes.
    EXPECT_EQ(m_cache.put("fra", "le chat", "other"), path);
    // 9 is the length of "mp3 bytes", so the repeated put neither replaced the file nor added to
    // the total.
    EXPECT_EQ(m_cache.totalBytes(), 9);

    // A file that vanished is still answered until it is evicted.
    fs::remove(path);
    // lookup() answers from the in-memory index and does not check that the file is still on disk.
    EXPECT_EQ(m_cache.lookup("fra", "le chat"), path);
}

TEST_F(TtsAudioCacheTest, TheFiftyFirstEntryEvictsTheLeastRecentlyUsed) {
    std::vector<std::string> paths;
    // Fills the cache to exactly its 50-entry limit with 10-byte entries.
    for (int i = 0; i < 50; ++i) {
        paths.push_back(put("text " + std::to_string(i)));
    }
    // A hit counts as a use; a repeated put does not.
    ASSERT_TRUE(m_cache.lookup("fra", "text 0").has_value());
    put("text 1");
    // Before this put the recency order is text 1 … text 49, text 0, because the lookup moved text
    // 0 to the back and the repeated put of text 1 did not. The 51st entry therefore evicts text
    // 1, the front, and deletes its file.
    put("text 50");

    EXPECT_EQ(m_cache.entryCount(), 50U);
    EXPECT_FALSE(m_cache.contains(key("text 1")));
    EXPECT_FALSE(fs::exists(paths[1]));
    EXPECT_TRUE(m_cache.contains(key("text 0")));
    EXPECT_TRUE(fs::exists(paths[0]));
    EXPECT_EQ(m_cache.keysByRecency().front(), key("text 2"));
    EXPECT_EQ(m_cache.keysByRecency().back(), key("text 50"));
}

TEST_F(TtsAudioCacheTest, TheSizeCapEvictsOldestFirstAndAFullSizeEntryEvictsAllOthers) {
    constexpr std::size_t kMiB = 1024 * 1024;
    // Trace: a and b give 8 MiB; c would make 11 MiB, over the 10 MiB cap, so the oldest entry a
    // goes and 7 MiB remains.
    put("a", 4 * kMiB);
    put("b", 4 * kMiB);
    put("c", 3 * kMiB);
    EXPECT_THAT(m_cache.keysByRecency(), ElementsAre(key("b"), key("c")));
    EXPECT_EQ(m_cache.totalBytes(), static_cast<std::int64_t>(7 * kMiB));

    // An entry exactly the cap's size leaves no room for anything else, so every other entry and
    // its file is removed.
    put("full", TtsAudioCache::kMaxTotalBytes);
    EXPECT_THAT(m_cache.keysByRecency(), ElementsAre(key("full")));
    EXPECT_EQ(m_cache.totalBytes(), TtsAudioCache::kMaxTotalBytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_cache.directory()), fs::directory_iterator()),
              1);
}

TEST_F(TtsAudioCacheTest, RefusesAnEntryLargerThanTheWholeCache) {
    put("kept");
    try {
        // One byte over the cap is refused with ArgumentError before anything is evicted, so the
        // 10-byte "kept" entry survives.
        put("huge", TtsAudioCache::kMaxTotalBytes + 1);
        FAIL() << "no failure";
    } catch (const core::ArgumentError& failure) {
        EXPECT_STREQ(failure.what(),
                     "Invalid argument(s): Entry size (10485761) exceeds the total cache size cap "
                     "(10485760)");
    }
    EXPECT_EQ(m_cache.entryCount(), 1U);
}

TEST(TtsAudioCacheStart, DeletesUnfinishedWritesAndAdoptsFilesOldestFirstWithoutLimits) {
    test::TempDir dir;
    const fs::path cacheDir = dir.path() / "tts_cache";
    // A ".tmp_" file stands for an interrupted write and must be deleted; a non-mp3 file must be
    // left alone.
    writeBytes(cacheDir / ".tmp_x.mp3", "half");
    writeBytes(cacheDir / "notes.txt", "not audio");
    for (int i = 0; i < 50; ++i) {
        writeBytes(cacheDir / ("old" + std::to_string(i) + ".mp3"), "old");
    }
    writeBytes(cacheDir / "abc.mp3", "abcd");
    const auto base = fs::last_write_time(cacheDir / "abc.mp3");
    for (int i = 0; i < 50; ++i) {
        // old i is set 100 − i hours before abc.mp3, so old0 is the oldest (100 h) and old49 the
        // newest of them (51 h), with abc newer than all.
        fs::last_write_time(cacheDir / ("old" + std::to_string(i) + ".mp3"),
                            base - std::chrono::hours(100 - i));
    }

    TtsAudioCache cache(dir.path());
    cache.initialize();
    EXPECT_FALSE(fs::exists(cacheDir / ".tmp_x.mp3"));
    EXPECT_TRUE(fs::exists(cacheDir / "notes.txt"));
    // All 51 mp3 files are adopted, one over the count limit, because start-up applies no limits.
    // The keys are the file stems, ordered by modification time.
    EXPECT_EQ(cache.entryCount(), 51U);
    EXPECT_EQ(cache.keysByRecency().front(), "old0");
    EXPECT_EQ(cache.keysByRecency().back(), "abc");
    EXPECT_TRUE(cache.contains("abc"));
    // 50 files of 3 bytes plus the 4-byte abc.mp3 gives 154.
    EXPECT_EQ(cache.totalBytes(), 50 * 3 + 4);

    // The next put applies the limits: the two oldest go.
    cache.put("fra", "new", "x");
    EXPECT_EQ(cache.entryCount(), 50U);
    EXPECT_FALSE(cache.contains("old0"));
    EXPECT_FALSE(cache.contains("old1"));
    EXPECT_FALSE(fs::exists(cacheDir / "old1.mp3"));
    EXPECT_TRUE(cache.contains("old2"));
}

TEST(TtsAudioCacheStart, WithoutABaseDirectoryFails) {
    // An empty base path makes initialize() throw StateError.
    TtsAudioCache cache{fs::path()};
    try {
        cache.initialize();
        FAIL() << "no failure";
    } catch (const core::StateError& failure) {
        EXPECT_STREQ(failure.what(),
                     "Bad state: cacheDirPath must be provided on non-web platforms");
    }
}

// play() on the worker loop against the fake, whose audio is the text's bytes.
class TtsUseCasesTest : public test::VirtualServiceTest {
protected:
    TtsUseCasesTest() {
        // Tokens are stored so the use case's API calls are authenticated against the fake
        // service.
        storeTokens(m_service.auth().issueTokens());
        onLoop([this] {
            m_cache = std::make_unique<TtsAudioCache>(m_dir.path() / "support");
            m_cache->initialize();
            m_tts = std::make_unique<TtsUseCases>(api(), *m_cache);
        });
    }

    // The use case is reset before the cache it was built over, and both are reset on the loop.
    ~TtsUseCasesTest() override {
        onLoop([this] {
            m_tts.reset();
            m_cache.reset();
        });
    }

    TtsPlayOutput play(const std::string& text, const std::string& language) {
        // Runs play() on the loop and blocks until its output is ready.
        return run([&] { return m_tts->play(text, language); });
    }

    int fetches() { return m_service.requestCount(Endpoint::Tts); }

    std::unique_ptr<TtsAudioCache> m_cache;
    std::unique_ptr<TtsUseCases> m_tts;
};

TEST_F(TtsUseCasesTest, ConcurrentPlaysOfOneTextShareOneFetch) {
    // Slot 0 is filled by the outer play and slot 1 by the spawned one.
    std::vector<TtsPlayOutput> shared(2);
    run([&]() -> asio::awaitable<void> {
        const asio::any_io_executor executor = co_await asio::this_coro::executor;
        core::async::OneShot<void> second;
        auto other = [&, second]() -> asio::awaitable<void> {
            shared[1] = co_await m_tts->play("un chien", "fra");
            second.complete();
        };
        // The second starts while the first waits for the service.
        core::async::spawnGuarded(executor, std::move(other));
        shared[0] = co_await m_tts->play("un chien", "fra");
        // Waiting on `second` ensures shared[1] is filled before run() returns.
        co_await second.wait();
    });
    EXPECT_EQ(fetches(), 1);
    ASSERT_TRUE(shared[0].filePath.has_value());
    EXPECT_EQ(shared[0], shared[1]);
    EXPECT_EQ(readFileBytes(*shared[0].filePath), "un chien");
    // After both plays end, no fetch remains registered as in flight.
    onLoop([&] { EXPECT_EQ(m_tts->inFlightCount(), 0U); });
}

TEST_F(TtsUseCasesTest, WhiteSpaceVariantsShareAFileAndLanguagesDoNot) {
    const TtsPlayOutput first = play("  le   chat ", "fra");
    const TtsPlayOutput again = play("le chat", "fra");
    const TtsPlayOutput english = play("le chat", "eng");
    // The padded and plain French texts share one fetch and one file; only the English play
    // fetches again.
    EXPECT_EQ(fetches(), 2);
    ASSERT_TRUE(first.filePath && english.filePath);
    EXPECT_EQ(first.filePath, again.filePath);
    EXPECT_NE(first.filePath, english.filePath);
    EXPECT_FALSE(first.error.has_value());
    // Even the play that fetched leaves audioBytes empty at this level.
    EXPECT_FALSE(first.audioBytes.has_value());
    // The service was asked for the normalised text.
    EXPECT_THAT(m_service.requestsTo(Endpoint::Tts)[0].body, testing::HasSubstr("\"le chat\""));
}

TEST_F(TtsUseCasesTest, AFailedFetchAnswersItsTextAndTheNextPlayFetchesAgain) {
    m_service.addFault(
        Endpoint::Tts,
        test::EndpointFault{.response = test::FakeResponse::text(500, "no voice"), .times = 1});
    const TtsPlayOutput failed = play("le chat", "fra");
    EXPECT_EQ(failed.error, "TtsFetchException: TTS request failed with status 500: no voice");
    EXPECT_FALSE(failed.filePath.has_value());
    // The failed fetch is no longer registered as in flight, which lets the retry start a new
    // fetch, for a total of 2.
    onLoop([&] { EXPECT_EQ(m_tts->inFlightCount(), 0U); });

    const TtsPlayOutput retried = play("le chat", "fra");
    EXPECT_TRUE(retried.filePath.has_value());
    EXPECT_EQ(fetches(), 2);
}

// A 200 answer whose TtsResponse carries no audio bytes.
struct EmptyAudioCase {
    const char* name;
    std::string body;
};

// Gives gtest a readable name for each row in failure messages.
void PrintTo(const EmptyAudioCase& row, std::ostream* out) {
    *out << row.name;
}

class TtsEmptyAudioTest : public TtsUseCasesTest,
                          public testing::WithParamInterface<EmptyAudioCase> {};

TEST_P(TtsEmptyAudioTest, IsAFailureThatCachesNothingSoTheNextPlayAsksAgain) {
    m_service.addFault(
        Endpoint::Tts,
        test::EndpointFault{
            .response = test::FakeResponse{200, GetParam().body, "application/octet-stream", {}},
            .times = 1});

    const TtsPlayOutput empty = play("le chat", "fra");

    EXPECT_EQ(empty.error, "Exception: Speech answer has no audio");
    EXPECT_FALSE(empty.filePath.has_value());
    // Nothing was written to the cache directory, not even a temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_cache->directory()), fs::directory_iterator()),
              0);
    onLoop([&] {
        EXPECT_EQ(m_cache->entryCount(), 0U);
        EXPECT_EQ(m_tts->inFlightCount(), 0U);
    });

    const TtsPlayOutput retried = play("le chat", "fra");
    EXPECT_EQ(fetches(), 2);
    ASSERT_TRUE(retried.filePath.has_value());
    EXPECT_EQ(readFileBytes(*retried.filePath), "le chat");
}

INSTANTIATE_TEST_SUITE_P(
    Table, TtsEmptyAudioTest,
    testing::Values(EmptyAudioCase{"EmptyBody", ""},
                    // Field 1 written with a length of 0.
                    EmptyAudioCase{"EmptyAudioField", std::string("\x0A\x00", 2)}),
    [](const testing::TestParamInfo<EmptyAudioCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::app
