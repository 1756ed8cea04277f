#pragma once

// The main() of benchmarks that run interface code: the offscreen platform
// unless QT_QPA_PLATFORM says otherwise, one QApplication, then the
// registered benchmarks. End such a file with MIVOR_UI_BENCHMARK_MAIN().

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace mivor::bench {

inline std::vector<std::function<void()>>& uiTeardowns() {
    static std::vector<std::function<void()>> teardowns;
    return teardowns;
}

// Runs `teardown` once the benchmarks ran, while the QApplication still
// exists (what holds windows or a worker client must go before it), last
// registered first.
inline void atUiTeardown(std::function<void()> teardown) {
    uiTeardowns().push_back(std::move(teardown));
}

// Runs the registered benchmarks, then the teardowns, while the
// QApplication exists.
inline int runUiBenchmarks(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    auto& teardowns = mivor::bench::uiTeardowns();
    for (auto it = teardowns.rbegin(); it != teardowns.rend(); ++it) {
        (*it)();
    }
    teardowns.clear();
    benchmark::Shutdown();
    return 0;
}

}  // namespace mivor::bench

#define MIVOR_UI_BENCHMARK_MAIN()                                    \
    int main(int argc, char** argv) {                                \
        return mivor::bench::runUiBenchmarks(argc, argv);            \
    }                                                                \
    static_assert(true, "")
