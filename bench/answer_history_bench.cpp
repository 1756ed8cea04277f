// Answer-history codec costs, each beside the baseline that bounds it:
// - decoding 100 000 blobs of 50 entries against a bare big-endian read of
//   the same bytes;
// - decoding only the last 30 days of 5 000-entry histories against decoding
//   them whole (the tail should cost a small fraction);
// - encoding a history of 10 000 answers.
// The data is built once, from a fixed seed, and shared by every benchmark.

#include "core/answer_history.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using mivor::core::Answer;
using mivor::core::AnswerHistoryBlob;
using mivor::core::UtcMicros;

constexpr UtcMicros kNow = 1'746'281'229'123'456;
// Microseconds per hour, the unit of UtcMicros, so kDay is 86 400 000 000.
constexpr std::int64_t kHour = 3'600'000'000;
constexpr std::int64_t kDay = 24 * kHour;
const std::string kUuid = "0190a3f2-7c1e-7d2b-9a4f-3e5d6c7b8a91";

struct StoredHistory {
    AnswerHistoryBlob blob;
    UtcMicros lastAnsweredAt = 0;
};

// count answers ending at kNow, gaps uniform in [1 s, 2 × meanGap], about one
// in six wrong.
std::vector<Answer> randomHistory(std::mt19937_64& random, int count, std::int64_t meanGap) {
    // Gaps are drawn between 1 s and twice the mean, so they average about meanGap plus half a
    // second; with meanGap = 2 days a single gap can reach 4 days.
    std::uniform_int_distribution<std::int64_t> gaps(1'000'000, 2 * meanGap);
    std::bernoulli_distribution correct(0.85);
    std::vector<Answer> answers(static_cast<std::size_t>(count));
    UtcMicros time = kNow;
    // Filled from the back: the last answer gets kNow and each earlier one is earlier by a fresh
    // gap, so the timestamps ascend towards kNow.
    for (auto it = answers.rbegin(); it != answers.rend(); ++it) {
        *it = Answer{time, correct(random), kUuid};
        time -= gaps(random);
    }
    return answers;
}

std::vector<StoredHistory> storedHistories(int histories, int answersEach, std::int64_t meanGap,
                                           std::uint64_t seed) {
    // A fixed seed gives the same histories, and so the same blobs, on every run.
    std::mt19937_64 random(seed);
    std::vector<StoredHistory> stored;
    stored.reserve(static_cast<std::size_t>(histories));
    for (int i = 0; i < histories; ++i) {
        const std::vector<Answer> answers = randomHistory(random, answersEach, meanGap);
        // lastAnsweredAt is the last answer's timestamp, which randomHistory always sets to kNow;
        // decodeAnswerHistory is handed it together with the blob.
        stored.push_back({mivor::core::encodeAnswerHistory(answers), answers.back().timestamp});
    }
    return stored;
}

const std::vector<StoredHistory>& manySmallHistories() {
    // Built on the first call, which each benchmark makes before its timed loop, so generation and
    // encoding are never timed; 100 000 × 50 gives 5 000 000 answers, from seed 1.
    static const std::vector<StoredHistory> histories = storedHistories(100'000, 50, 2 * kDay, 1);
    return histories;
}

// 5 000 answers about 4 h apart span some 830 days; 30 days hold about 180.
const std::vector<StoredHistory>& longHistories() {
    // Seed 2 keeps these histories independent of the small ones.
    static const std::vector<StoredHistory> histories = storedHistories(100, 5'000, 4 * kHour, 2);
    return histories;
}

std::int64_t entryCount(const std::vector<StoredHistory>& histories) {
    std::int64_t entries = 0;
    for (const StoredHistory& history : histories) {
        // Counts two bytes as one entry, the stride of the big-endian baseline, so both benchmarks
        // report the same item count for the same blobs.
        entries += static_cast<std::int64_t>(history.blob.size() / 2);
    }
    return entries;
}

void decodeManySmall(benchmark::State& state) {
    const std::vector<StoredHistory>& histories = manySmallHistories();
    for (auto _ : state) {
        for (const StoredHistory& history : histories) {
            std::vector<Answer> answers =
                mivor::core::decodeAnswerHistory(history.blob, history.lastAnsweredAt);
            benchmark::DoNotOptimize(answers.data());
        }
    }
    // Items are entries decoded, so the reported rate reads as entries per second, directly
    // comparable with the baseline's.
    state.SetItemsProcessed(state.iterations() * entryCount(histories));
}

void readManySmallBigEndian(benchmark::State& state) {
    const std::vector<StoredHistory>& histories = manySmallHistories();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const StoredHistory& history : histories) {
            const AnswerHistoryBlob& blob = history.blob;
            // The condition i + 1 < size stops before a lone trailing byte, so an odd-length blob
            // is never read past its end.
            for (std::size_t i = 0; i + 1 < blob.size(); i += 2) {
                sum += static_cast<std::uint16_t>((blob[i] << 8) | blob[i + 1]);
            }
        }
        // The sum is consumed once per pass so the loop over every byte cannot be dropped.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * entryCount(histories));
}

void decodeLongFull(benchmark::State& state) {
    const std::vector<StoredHistory>& histories = longHistories();
    std::int64_t decoded = 0;
    for (auto _ : state) {
        // Reset each pass, so after the loop it holds one pass's total; divided by the 100
        // histories it gives answers per history.
        decoded = 0;
        for (const StoredHistory& history : histories) {
            std::vector<Answer> answers =
                mivor::core::decodeAnswerHistory(history.blob, history.lastAnsweredAt);
            decoded += static_cast<std::int64_t>(answers.size());
            benchmark::DoNotOptimize(answers.data());
        }
    }
    state.counters["answersPerHistory"] =
        static_cast<double>(decoded) / static_cast<double>(histories.size());
}

void decodeLongLast30Days(benchmark::State& state) {
    const std::vector<StoredHistory>& histories = longHistories();
    std::int64_t decoded = 0;
    for (auto _ : state) {
        decoded = 0;
        for (const StoredHistory& history : histories) {
            std::vector<Answer> answers = mivor::core::decodeAnswerHistory(
                history.blob, history.lastAnsweredAt,
                {.minTimestamp = history.lastAnsweredAt - 30 * kDay, .phraseUuid = std::nullopt});
            decoded += static_cast<std::int64_t>(answers.size());
            benchmark::DoNotOptimize(answers.data());
        }
    }
    // Set against decodeLongFull's counter, this shows how many answers the tail decode returns
    // compared with the full decode.
    state.counters["answersPerHistory"] =
        static_cast<double>(decoded) / static_cast<double>(histories.size());
}

void encodeTenThousand(benchmark::State& state) {
    std::mt19937_64 random(3);
    // Built once before the loop, from seed 3, so only encoding is timed.
    const std::vector<Answer> answers = randomHistory(random, 10'000, 4 * kHour);
    for (auto _ : state) {
        AnswerHistoryBlob blob = mivor::core::encodeAnswerHistory(answers);
        benchmark::DoNotOptimize(blob.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(answers.size()));
}

BENCHMARK(decodeManySmall)->Unit(benchmark::kMillisecond);
BENCHMARK(readManySmallBigEndian)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeLongFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(decodeLongLast30Days)->Unit(benchmark::kMicrosecond);
BENCHMARK(encodeTenThousand)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
