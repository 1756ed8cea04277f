// zstd codec costs against the library called directly, in the same run on the
// same input: the codec's streaming convert (level 9, content checksum) beside
// a one-shot ZSTD_compress2 with the same parameters, and its decoder beside
// ZSTD_decompressDCtx into a buffer of the known size. The input is
// dictionary-article-like text (head words, grammar labels, numbered senses,
// examples) built from a fixed seed, 200 KiB and 1 MiB.

#include "core/squeeze_bridge_plugin.h"
#include "core/zstd_api.h"
#include "core/zstd_codec.h"

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Head words and glosses drawn uniformly by the generator; German and English entries are mixed so
// the text has repeated short tokens in two vocabularies.
const std::vector<std::string> kWords = {
    "Haus",   "gehen",   "schnell", "der",    "die",      "das",   "Zeit",    "Weg",
    "finden", "sagen",   "Kind",    "Arbeit", "zwischen", "immer", "Sprache", "lernen",
    "house",  "to go",   "quickly", "time",   "way",      "find",  "to say",  "child",
    "work",   "between", "always",  "language", "learn",   "with",  "without", "about"};
const std::vector<std::string> kLabels = {"<i>n</i>", "<i>v</i>", "<i>adj</i>", "<i>adv</i>",
                                          "<i>prep</i>", "<i>colloq.</i>", "<i>fig.</i>"};

// Joins `words` random entries with single spaces and no leading space before the first; `words`
// of 0 gives an empty string.
std::string sentence(std::mt19937& random, int words) {
    std::string text;
    for (int i = 0; i < words; ++i) {
        text += (i == 0 ? "" : " ") + kWords[random() % kWords.size()];
    }
    return text;
}

// Every call reseeds with the same constant, so the same appends happen in the same order and the
// 200 KiB input is exactly the first 200 KiB of the 1 MiB input.
Bytes articleText(std::size_t size) {
    std::mt19937 random(20250503);
    std::string text;
    while (text.size() < size) {
        text += "<b>" + kWords[random() % kWords.size()] + "</b> " +
                kLabels[random() % kLabels.size()] + "\n";
        const int senses = 1 + static_cast<int>(random() % 4);
        for (int sense = 1; sense <= senses; ++sense) {
            text += std::to_string(sense) + ". " + sentence(random, 2 + static_cast<int>(random() % 5)) +
                    "\n   <ex>" + sentence(random, 5 + static_cast<int>(random() % 9)) + " — " +
                    sentence(random, 5 + static_cast<int>(random() % 9)) + "</ex>\n";
        }
    }
    // The loop overshoots by up to one article, so this cuts to the exact byte count, possibly
    // mid-article or inside the multi-byte em dash.
    text.resize(size);
    return Bytes(text.begin(), text.end());
}

// Builds each size's text once on first request and then hands out a reference to the cached copy;
// std::map nodes do not move, so earlier references stay valid when another size is added.
const Bytes& input(std::int64_t size) {
    static std::map<std::int64_t, Bytes> inputs;
    auto [it, added] = inputs.try_emplace(size);
    if (added) {
        it->second = articleText(static_cast<std::size_t>(size));
    }
    return it->second;
}

// Only the codec benchmarks call this: they need the plug-in registered before ZstdEncoder or
// ZstdDecoder run, while the library benchmarks call libzstd directly.
void ensureBackEnd() {
    if (mivor::core::ZstdApi::instance() == nullptr) {
        mivor::core::SqueezeBridgePlugin::registerWith();
    }
}

// zstd returns either a size or an error code in the same size_t, so every result is tested and an
// error becomes an exception carrying its name.
void checkResult(std::size_t result) {
    if (ZSTD_isError(result) != 0) {
        throw std::runtime_error(ZSTD_getErrorName(result));
    }
}

// ZSTD_compressBound is the worst-case frame size, so one call always has room; the vector is then
// shrunk to the real size. The allocation runs inside the timed loop, matching the codec's convert
// returning a fresh vector.
Bytes oneShotFrame(ZSTD_CCtx* context, const Bytes& content) {
    Bytes frame(ZSTD_compressBound(content.size()));
    const std::size_t size =
        ZSTD_compress2(context, frame.data(), frame.size(), content.data(), content.size());
    checkResult(size);
    frame.resize(size);
    return frame;
}

void BM_CodecEncode(benchmark::State& state) {
    ensureBackEnd();
    const Bytes& content = input(state.range(0));
    const mivor::core::ZstdEncoder encoder(9);
    std::size_t frameSize = 0;
    for (auto _ : state) {
        // frameSize keeps only the last iteration's size; every iteration compresses the same
        // input, so any one of them gives the ratio.
        const Bytes frame = encoder.convert(content);
        frameSize = frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    // Throughput is counted in uncompressed input bytes per iteration, so encode and decode
    // figures compare on the same scale.
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["ratio"] = static_cast<double>(content.size()) / static_cast<double>(frameSize);
}

void BM_LibraryCompress2(benchmark::State& state) {
    const Bytes& content = input(state.range(0));
    // One context serves every iteration; the parameters set below are sticky, so each
    // ZSTD_compress2 call uses level 9 with a content checksum, the same settings as the codec
    // encoder.
    ZSTD_CCtx* context = ZSTD_createCCtx();
    checkResult(ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 9));
    checkResult(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1));
    std::size_t frameSize = 0;
    for (auto _ : state) {
        const Bytes frame = oneShotFrame(context, content);
        frameSize = frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    ZSTD_freeCCtx(context);
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["ratio"] = static_cast<double>(content.size()) / static_cast<double>(frameSize);
}

void BM_CodecDecode(benchmark::State& state) {
    ensureBackEnd();
    const Bytes& content = input(state.range(0));
    // The frame is produced once by the codec itself, outside the timed loop, so only decoding is
    // measured.
    const Bytes frame = mivor::core::ZstdEncoder(9).convert(content);
    const mivor::core::ZstdDecoder decoder;
    for (auto _ : state) {
        const Bytes restored = decoder.convert(frame);
        benchmark::DoNotOptimize(restored.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_LibraryDecompressDCtx(benchmark::State& state) {
    const Bytes& content = input(state.range(0));
    ZSTD_CCtx* compressor = ZSTD_createCCtx();
    checkResult(ZSTD_CCtx_setParameter(compressor, ZSTD_c_compressionLevel, 9));
    checkResult(ZSTD_CCtx_setParameter(compressor, ZSTD_c_checksumFlag, 1));
    // The frame is made by the library with the same settings, and the compressor is freed before
    // timing; only the decompression context is reused across iterations.
    const Bytes frame = oneShotFrame(compressor, content);
    ZSTD_freeCCtx(compressor);
    ZSTD_DCtx* context = ZSTD_createDCtx();
    for (auto _ : state) {
        // The output buffer is allocated at the known content size each iteration, mirroring the
        // codec decoder's fresh result vector; the result is checked for errors but not compared
        // with the input.
        Bytes restored(content.size());
        checkResult(ZSTD_decompressDCtx(context, restored.data(), restored.size(), frame.data(),
                                        frame.size()));
        benchmark::DoNotOptimize(restored.data());
    }
    ZSTD_freeDCtx(context);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Arguments are input sizes in bytes: 200 << 10 is 204800 (200 KiB) and 1 << 20 is 1048576 (1
// MiB).
BENCHMARK(BM_CodecEncode)->Arg(200 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryCompress2)->Arg(200 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CodecDecode)->Arg(200 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryDecompressDCtx)->Arg(200 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
