// Reading large objects with the strict JSON reader. One run reads, per size
// (10 000, 100 000 and 400 000):
// - a long-task answer whose lookup map holds that many keys (about 14 bytes
//   each), the only map field the service sends;
// - a pull response whose object list holds that many entries (about 30
//   bytes each), the baseline: lists were always read in linear time;
// - the map's text once more by the library's bare syntax check, which builds
//   nothing.
// Counters: ratio = map / list, mapToSyntaxCheck = map / bare check. Both
// should stay flat as the size grows; a reader that searches an object's
// keys on every insert makes the first grow with the size (at 100 000 keys
// it read the map some 100 times slower than the list).

#include "protocol/messages/json_reader.h"
#include "protocol/messages/long_task.pb.h"
#include "protocol/messages/sync.pb.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// "k0000042": fixed width, so every size has the same bytes per key.
std::string keyOf(int i) {
    char key[16];
    std::snprintf(key, sizeof key, "k%07d", i);
    return key;
}

std::string mapText(int keys) {
    std::string text = R"({"lookupResponse":{"articles":{)";
    for (int i = 0; i < keys; ++i) {
        text.append(i == 0 ? "\"" : ",\"").append(keyOf(i)).append("\":{}");
    }
    return text.append("}}}");
}

std::string listText(int entries) {
    std::string text = R"({"objects":[)";
    for (int i = 0; i < entries; ++i) {
        text.append(i == 0 ? "" : ",").append(R"({"deck":{"name":")").append(keyOf(i)).append("\"}}");
    }
    return text.append("]}");
}

template <class Read>
double secondsOf(Read read) {
    const auto started = std::chrono::steady_clock::now();
    read();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void BM_ReadLargeObject(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const std::string map = mapText(size);
    const std::string list = listText(size);
    double mapSeconds = 0;
    double listSeconds = 0;
    double checkSeconds = 0;
    for (auto _ : state) {
        const double mapRead = secondsOf([&] {
            const auto task = mivor::proto::readJson<mivor::long_task::v1::Task>(map);
            if (task.lookup_response().articles().size() != static_cast<std::size_t>(size)) {
                throw std::runtime_error("the map lost keys");
            }
        });
        const double listRead = secondsOf([&] {
            const auto pull = mivor::proto::readJson<mivor::sync::v1::PullResponse>(list);
            benchmark::DoNotOptimize(pull.objects_size());
        });
        const double check = secondsOf([&] { benchmark::DoNotOptimize(nlohmann::json::accept(map)); });
        state.SetIterationTime(mapRead);
        mapSeconds += mapRead;
        listSeconds += listRead;
        checkSeconds += check;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["mapMs"] = 1000.0 * mapSeconds / iterations;
    state.counters["listMs"] = 1000.0 * listSeconds / iterations;
    state.counters["syntaxCheckMs"] = 1000.0 * checkSeconds / iterations;
    state.counters["ratio"] = mapSeconds / listSeconds;
    state.counters["mapToSyntaxCheck"] = mapSeconds / checkSeconds;
    state.counters["mapMB"] = static_cast<double>(map.size()) / 1e6;
    state.counters["listMB"] = static_cast<double>(list.size()) / 1e6;
}

BENCHMARK(BM_ReadLargeObject)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(400'000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
