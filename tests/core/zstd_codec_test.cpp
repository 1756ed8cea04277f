/*
 * Tests the zstd codec in several areas. It checks one-shot and chunked round trips through
 * ZstdEncoder and ZstdDecoder, reuse of one ZstdFrameEncoder, and decode failures with their
 * texts. It also checks exchange of frames with the zstd command-line program, sink behaviour
 * after close or failure, and loading of the shared library through SqueezeBridgePlugin. The back
 * end is installed per thread: ZstdCodecTest installs it once for the test thread. onFreshThread
 * runs a body on a new thread that starts without one, recording what it threw, whether a back end
 * was then installed there, and what it printed. RecordingSink stands in as a conversion's target,
 * keeping its bytes and counting closes.
 */
#include "core/zstd_codec.h"

#include "core/squeeze_bridge_plugin.h"
#include "core/zstd_api.h"
#include "core/zstd_impl.h"
#include "support/failure_text.h"
#include "support/temp_dir.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mivor::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The same seed always yields the same bytes, so frames built from this content are reproducible
// from run to run.
Bytes randomBytes(std::size_t size, std::uint32_t seed = 7) {
    std::mt19937 engine(seed);
    Bytes bytes(size);
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<std::uint8_t>(engine()); });
    return bytes;
}

// Repeats a short text until size bytes are filled, giving content that compresses well. The size
// need not be a multiple of the text's length.
Bytes repetitiveBytes(std::size_t size) {
    const std::string_view phrase = "der Hund, des Hundes, dem Hund, den Hund; die Hunde. ";
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(phrase[i % phrase.size()]);
    }
    return bytes;
}

using test::failureText;

// What a body did on a thread of its own, which starts without a back end.
struct FreshThreadOutcome {
    std::string failure;  // "" when nothing was thrown
    // Read after the body ends, whether or not it threw.
    bool installed = false;
    std::string output;  // standard output written meanwhile
};

// Stdout is captured around the whole thread, so output holds anything printed while the body ran.
// Only std::exception is caught and its what() kept. Anything else escapes the thread.
FreshThreadOutcome onFreshThread(const std::function<void()>& body) {
    FreshThreadOutcome outcome;
    testing::internal::CaptureStdout();
    // join returns before outcome is read, so capturing it by reference outlives the thread.
    std::thread([&] {
        try {
            body();
        } catch (const std::exception& failure) {
            outcome.failure = failure.what();
        }
        outcome.installed = ZstdApi::instance() != nullptr;
    }).join();
    outcome.output = testing::internal::GetCapturedStdout();
    return outcome;
}

// Records what a conversion hands its target.
class RecordingSink final : public ByteSink {
public:
    // Appends each chunk as delivered, so bytes holds the whole output in order.
    void add(std::span<const std::uint8_t> chunk) override {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
    // Counts closes rather than refusing repeats, so tests can check that a target is closed
    // exactly once, or not at all after a failure.
    void close() override { ++closes; }

    Bytes bytes;
    int closes = 0;
};

// Feeds `input` to `sink` in chunks of `chunkSize` bytes and closes it.
void feedInChunks(ByteSink& sink, const Bytes& input, std::size_t chunkSize) {
    // The last chunk may be shorter. Empty input makes no add call and only closes.
    for (std::size_t start = 0; start < input.size(); start += chunkSize) {
        const std::size_t length = std::min(chunkSize, input.size() - start);
        sink.add(std::span<const std::uint8_t>(input).subspan(start, length));
    }
    sink.close();
}

// The test thread's back end, installed once.
class ZstdCodecTest : public testing::Test {
protected:
    // Registration prints a version line, which capturing and discarding keeps out of the test
    // output.
    static void SetUpTestSuite() {
        if (ZstdApi::instance() == nullptr) {
            testing::internal::CaptureStdout();
            SqueezeBridgePlugin::registerWith();
            testing::internal::GetCapturedStdout();
        }
    }
};

// The content is a factory, so the large buffers are built only when their case runs.
struct RoundTripCase {
    const char* name;
    std::function<Bytes()> content;
    std::size_t chunkSize;  // 0: one-shot convert
    friend void PrintTo(const RoundTripCase& row, std::ostream* os) { *os << row.name; }
};

class ZstdRoundTripTest : public ZstdCodecTest,
                          public testing::WithParamInterface<RoundTripCase> {};

TEST_P(ZstdRoundTripTest, ComesBackByteForByteInOneChecksummedFrame) {
    const Bytes content = GetParam().content();
    const std::size_t chunkSize = GetParam().chunkSize;

    Bytes frame;
    Bytes restored;
    // In the chunked path both directions use the same chunk size, and the decoder is fed the
    // bytes the encoder's sink collected.
    if (chunkSize == 0) {
        frame = ZstdEncoder(9).convert(content);
        restored = ZstdDecoder().convert(frame);
    } else {
        RecordingSink compressed;
        // The sink returned by startChunkedConversion lives until the end of this statement, after
        // feedInChunks has closed it.
        feedInChunks(*ZstdEncoder(9).startChunkedConversion(compressed), content, chunkSize);
        RecordingSink decompressed;
        feedInChunks(*ZstdDecoder().startChunkedConversion(decompressed), compressed.bytes,
                     chunkSize);
        EXPECT_EQ(compressed.closes, 1);
        EXPECT_EQ(decompressed.closes, 1);
        frame = compressed.bytes;
        restored = decompressed.bytes;
    }

    // Guards the indexing below. Even an empty-content frame carries its magic number, header and
    // checksum.
    ASSERT_GE(frame.size(), 9U);
    EXPECT_EQ(frame[0], 0x28);  // magic number 0xFD2FB528, little-endian
    EXPECT_EQ(frame[3], 0xFD);
    // Must hold for empty content too, so every frame's integrity can be checked on decode.
    EXPECT_NE(frame[4] & 0x04, 0) << "content checksum flag of the frame header descriptor";
    // EXPECT_TRUE on == rather than EXPECT_EQ keeps gtest from printing megabytes of bytes on
    // failure.
    EXPECT_TRUE(restored == content) << "sizes " << restored.size() << " and " << content.size();
}

// 131'073 is one byte over 128 KiB, the largest zstd block, so the content needs a second block.
// 7-byte chunks split it across thousands of add calls. 5 << 20 is 5 MiB.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ZstdRoundTripTest,
    testing::Values(
        RoundTripCase{"empty", [] { return Bytes{}; }, 0},
        RoundTripCase{"emptyChunked", [] { return Bytes{}; }, 7},
        RoundTripCase{"oneByte", [] { return Bytes{0x2A}; }, 0},
        RoundTripCase{"overOneBlock", [] { return randomBytes(131'073); }, 0},
        RoundTripCase{"overOneBlockIn7ByteChunks", [] { return randomBytes(131'073); }, 7},
        RoundTripCase{"random5MiB", [] { return randomBytes(5 << 20); }, 0},
        RoundTripCase{"repetitive5MiB", [] { return repetitiveBytes(5 << 20); }, 0}),
    [](const testing::TestParamInfo<RoundTripCase>& row) { return std::string(row.param.name); });

// Each frame from the reused ZstdFrameEncoder must equal the one a fresh ZstdEncoder(9) makes and
// decode back. This shows nothing from an earlier large, empty or tiny frame carries into the
// next.
TEST_F(ZstdCodecTest, OneContextForFrameAfterFrameMakesTheFramesConvertMakes) {
    ZstdFrameEncoder frames(9);
    const std::vector<Bytes> contents = {randomBytes(131'073), Bytes{}, Bytes{0x2A},
                                         repetitiveBytes(70'000), Bytes{1, 2, 3}};
    for (const Bytes& content : contents) {
        const Bytes frame = frames.convert(content);
        EXPECT_TRUE(frame == ZstdEncoder(9).convert(content)) << "content of " << content.size();
        EXPECT_TRUE(ZstdDecoder().convert(frame) == content) << "content of " << content.size();
    }
}

struct ZstdDecodeFailureCase {
    const char* name;
    std::function<Bytes()> input;
    const char* text;  // the whole text, or its beginning when `prefixOnly`
    bool prefixOnly;
    friend void PrintTo(const ZstdDecodeFailureCase& row, std::ostream* os) { *os << row.name; }
};

// 300,000 random bytes give a frame long enough that byte 1000 lies inside block data and
// truncations land past the header.
Bytes frameOfRandomBytes() { return ZstdEncoder(9).convert(randomBytes(300'000)); }

// Drops the last missing bytes; missing must not exceed the frame's size.
Bytes cutShort(Bytes frame, std::size_t missing) {
    frame.resize(frame.size() - missing);
    return frame;
}

class ZstdDecodeFailureTest : public ZstdCodecTest,
                              public testing::WithParamInterface<ZstdDecodeFailureCase> {};

TEST_P(ZstdDecodeFailureTest, FailsWithTheLibrarysFinding) {
    const Bytes input = GetParam().input();
    const std::string expected = GetParam().text;
    // 0: one-shot convert; otherwise a chunked conversion whose target must stay open.
    for (const std::size_t chunkSize : {std::size_t{0}, std::size_t{4096}}) {
        SCOPED_TRACE("chunk size " + std::to_string(chunkSize));
        RecordingSink target;
        const std::string text = failureText([&] {
            if (chunkSize == 0) {
                ZstdDecoder().convert(input);
            } else {
                feedInChunks(*ZstdDecoder().startChunkedConversion(target), input, chunkSize);
            }
        });
        // A truncation's text ends in a byte count, so only the prefix is compared. Ruling out
        // expected + "0" ensures that count is not zero.
        if (GetParam().prefixOnly) {
            EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
            EXPECT_NE(text, expected + "0");
        } else {
            EXPECT_EQ(text, expected);
        }
        // A failing decode must never close its target, in either mode.
        EXPECT_EQ(target.closes, 0);
    }
}

// The flipped bit lies in the first block's data, so decoding runs through and only the content
// checksum exposes it. Truncations fail for lack of input, whether cut inside the header or near
// the end.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ZstdDecodeFailureTest,
    testing::Values(
        // The hint is libzstd 1.5.4's: the bytes it needs to read a frame header.
        ZstdDecodeFailureCase{"empty", [] { return Bytes{}; }, "EOF before end of stream: 9", false},
        ZstdDecodeFailureCase{"oneFlippedByte",
                          [] {
                              Bytes frame = frameOfRandomBytes();
                              frame[1000] ^= 0x01;  // inside the first block's stored bytes
                              return frame;
                          },
                          "ZstdError: 22, Restored data doesn't match checksum", false},
        ZstdDecodeFailureCase{"cutByFiveBytes", [] { return cutShort(frameOfRandomBytes(), 5); },
                          "EOF before end of stream: ", true},
        ZstdDecodeFailureCase{"cutByOneByte", [] { return cutShort(frameOfRandomBytes(), 1); },
                          "EOF before end of stream: ", true},
        ZstdDecodeFailureCase{"cutInsideTheHeader",
                          [] {
                              Bytes frame = frameOfRandomBytes();
                              frame.resize(3);
                              return frame;
                          },
                          "EOF before end of stream: ", true}),
    [](const testing::TestParamInfo<ZstdDecodeFailureCase>& row) {
        return std::string(row.param.name);
    });

// Checks the same flipped-bit failure through its type: ZstdError with code 22 and the library's
// name for it. Any other exception type escapes and fails the test.
TEST_F(ZstdCodecTest, FlippedByteFailsAsZstdErrorWithTheLibrarysCode) {
    Bytes frame = frameOfRandomBytes();
    frame[1000] ^= 0x01;
    try {
        ZstdDecoder().convert(frame);
        FAIL() << "nothing thrown";
    } catch (const ZstdError& error) {
        EXPECT_EQ(error.code(), 22);
        EXPECT_EQ(error.name(), "Restored data doesn't match checksum");
    }
}

// Checks our frames against the external zstd program at MIVOR_ZSTD_PROGRAM, each test in its own
// temporary directory.
class ZstdProgramTest : public ZstdCodecTest {
protected:
    static void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes readFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static int run(const std::string& arguments) {
        // Passes -q and -f through the shell. The return value is std::system's status, 0 when the
        // program succeeded.
        return std::system((std::string(MIVOR_ZSTD_PROGRAM) + " -q -f " + arguments).c_str());
    }
    // Single quotes keep a path with spaces as one shell argument.
    static std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

    // Compressible text followed by random noise, so one frame mixes content that compresses with
    // content that does not.
    Bytes content() const {
        Bytes bytes = repetitiveBytes(200'000);
        const Bytes noise = randomBytes(150'000, 11);
        bytes.insert(bytes.end(), noise.begin(), noise.end());
        return bytes;
    }

    test::TempDir m_dir;
};

TEST_F(ZstdProgramTest, ReadsOurFrames) {
    const Bytes bytes = content();
    writeFile(m_dir.path() / "ours.zst", ZstdEncoder(9).convert(bytes));
    ASSERT_EQ(run("-d " + quoted(m_dir.path() / "ours.zst") + " -o " +
                  quoted(m_dir.path() / "ours.out")),
              0);
    EXPECT_TRUE(readFile(m_dir.path() / "ours.out") == bytes);
}

// --check asks the program for a checksummed frame. The flag is asserted before decoding so the
// test really covers that path.
TEST_F(ZstdProgramTest, WeReadItsChecksummedFrames) {
    const Bytes bytes = content();
    writeFile(m_dir.path() / "plain", bytes);
    ASSERT_EQ(run("-9 --check " + quoted(m_dir.path() / "plain") + " -o " +
                  quoted(m_dir.path() / "theirs.zst")),
              0);
    const Bytes frame = readFile(m_dir.path() / "theirs.zst");
    ASSERT_NE(frame.at(4) & 0x04, 0);
    EXPECT_TRUE(ZstdDecoder().convert(frame) == bytes);
}

// After close, further close and add calls on the sink are ignored. The target sees one close and
// no more bytes, and the frame already delivered still decodes.
TEST_F(ZstdCodecTest, ASinkIgnoresCallsOnceClosed) {
    RecordingSink target;
    auto sink = ZstdEncoder(9).startChunkedConversion(target);
    sink->add(repetitiveBytes(1000));
    sink->close();
    const Bytes frame = target.bytes;

    sink->close();
    sink->add(repetitiveBytes(1000));
    sink->close();

    EXPECT_EQ(target.closes, 1);
    EXPECT_TRUE(target.bytes == frame);
    EXPECT_TRUE(ZstdDecoder().convert(frame) == repetitiveBytes(1000));
}

TEST_F(ZstdCodecTest, ASinkIgnoresCallsAfterAFailure) {
    Bytes frame = frameOfRandomBytes();
    frame[1000] ^= 0x01;
    RecordingSink target;
    auto sink = ZstdDecoder().startChunkedConversion(target);
    // The checksum is checked once the frame's last bytes arrive, inside add.
    EXPECT_EQ(failureText([&] { sink->add(frame); }),
              "ZstdError: 22, Restored data doesn't match checksum");
    // Bytes delivered before the failure stay. After it, the sink must deliver nothing more and
    // never close its target.
    const std::size_t delivered = target.bytes.size();

    sink->add(frameOfRandomBytes());
    sink->close();
    EXPECT_EQ(target.bytes.size(), delivered);
    EXPECT_EQ(target.closes, 0);
}

// For both the compress and the decompress filter, a second process call before the first input is
// drained must fail with the library's message.
TEST_F(ZstdCodecTest, NewInputBeforeTheLastIsConsumedFails) {
    for (const auto& filter : {makeZstdCompressFilter(9), makeZstdDecompressFilter()}) {
        const Bytes chunk = repetitiveBytes(10);
        filter->process(chunk);
        EXPECT_EQ(failureText([&] { filter->process(chunk); }),
                  "Call to Process while still processing data");
    }
}

// Context constructors that return null, swapped in by the locator below.
ZSTD_CCtx* noCompressionContext() { return nullptr; }
ZSTD_DCtx* noDecompressionContext() { return nullptr; }

TEST(ZstdBackEndTest, MissingContextIsAnArgumentError) {
    ZstdLibraryLocator locator;
    // Intercepts the two create functions and resolves every other symbol with dlsym on the real
    // handle. bit_cast turns the function pointer into the void* that dlsym would return.
    locator.lookup = [](void* handle, const char* name) -> void* {
        if (std::string_view(name) == "ZSTD_createCCtx") {
            return std::bit_cast<void*>(&noCompressionContext);
        }
        if (std::string_view(name) == "ZSTD_createDCtx") {
            return std::bit_cast<void*>(&noDecompressionContext);
        }
        return dlsym(handle, name);
    };
    // Building ZstdImpl directly from the opened library bypasses registration, so no back end is
    // installed on this thread.
    ZstdImpl api(ZstdLibrary::open(locator));
    EXPECT_EQ(failureText([&] { api.newZstdCompressFilter(9); }),
              "Invalid argument(s) (cctx): Must not be null");
    EXPECT_EQ(failureText([&] { api.newZstdDecompressFilter(); }),
              "Invalid argument(s) (dctx): Must not be null");
}

// On a fresh thread, registration prints exactly one version line and installs a back end that
// round-trips three bytes.
TEST(ZstdBackEndTest, RegisteringPrintsTheVersionLineAndInstallsTheBackEnd) {
    const FreshThreadOutcome outcome = onFreshThread([] {
        SqueezeBridgePlugin::registerWith();
        EXPECT_TRUE(ZstdDecoder().convert(ZstdEncoder().convert(Bytes{1, 2, 3})) ==
                    (Bytes{1, 2, 3}));
    });
    EXPECT_EQ(outcome.failure, "");
    EXPECT_TRUE(outcome.installed);
    EXPECT_EQ(outcome.output, "ZSTD_versionString: 1.5.4\n");
}

// Each body runs on a new thread where no registration has happened, so both directions fail.
TEST(ZstdBackEndTest, AThreadWithoutBackEndCannotConvert) {
    EXPECT_EQ(onFreshThread([] { ZstdEncoder().convert(Bytes{1}); }).failure,
              "ZstdApi is not implemented");
    EXPECT_EQ(onFreshThread([] { ZstdDecoder().convert(Bytes{1}); }).failure,
              "ZstdApi is not implemented");
}

// The first name does not exist, so loading must fall through to the second.
TEST(ZstdBackEndTest, FallsBackToTheNextLibraryName) {
    ZstdLibraryLocator locator;
    locator.fileNames = {"libmivor-absent-zstd.so.1", "libzstd.so.1"};
    const FreshThreadOutcome outcome =
        onFreshThread([&] { SqueezeBridgePlugin::registerWith(locator); });
    EXPECT_EQ(outcome.failure, "");
    EXPECT_TRUE(outcome.installed);
}

// Row: a locator factory and a part of the loader's failure text, matched as a substring.
struct MissingLibraryCase {
    const char* name;
    std::function<ZstdLibraryLocator()> locator;
    const char* textPart;
    friend void PrintTo(const MissingLibraryCase& row, std::ostream* os) { *os << row.name; }
};

class ZstdMissingLibraryTest : public testing::TestWithParam<MissingLibraryCase> {};

// A failed load throws with the dynamic loader's message, installs no back end and prints no
// version line.
TEST_P(ZstdMissingLibraryTest, FailsWithTheLoadersTextAndInstallsNothing) {
    const ZstdLibraryLocator locator = GetParam().locator();
    const FreshThreadOutcome outcome =
        onFreshThread([&] { SqueezeBridgePlugin::registerWith(locator); });
    EXPECT_NE(outcome.failure.find(GetParam().textPart), std::string::npos) << outcome.failure;
    EXPECT_FALSE(outcome.installed);
    EXPECT_EQ(outcome.output, "");
}

// In "file" both names are missing and the expected text names the last one tried. In "symbol" one
// symbol is renamed, so the library opens but the function lookup fails.
INSTANTIATE_TEST_SUITE_P(
    Names, ZstdMissingLibraryTest,
    testing::Values(
        MissingLibraryCase{"file",
                           [] {
                               ZstdLibraryLocator locator;
                               locator.fileNames = {"libmivor-absent-zstd.so.1",
                                                    "libmivor-absent-zstd.so"};
                               return locator;
                           },
                           "libmivor-absent-zstd.so: cannot open shared object file"},
        MissingLibraryCase{"symbol",
                           [] {
                               ZstdLibraryLocator locator;
                               locator.lookup = [](void* handle, const char* name) -> void* {
                                   const std::string renamed =
                                       std::string_view(name) == "ZSTD_freeDCtx"
                                           ? "ZSTD_freeDCtx_absent"
                                           : name;
                                   return dlsym(handle, renamed.c_str());
                               };
                               return locator;
                           },
                           "undefined symbol: ZSTD_freeDCtx_absent"}),
    [](const testing::TestParamInfo<MissingLibraryCase>& row) {
        return std::string(row.param.name);
    });

}  // namespace
}  // namespace mivor::core
