#pragma once

// The main() of benchmarks that run interface code: the offscreen platform
// unless QT_QPA_PLATFORM says otherwise, one QApplication, then the
// registered benchmarks. End such a file with MIVOR_UI_BENCHMARK_MAIN().

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

#define MIVOR_UI_BENCHMARK_MAIN()                                 \
    int main(int argc, char** argv) {                             \
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {          \
            setenv("QT_QPA_PLATFORM", "offscreen", 1);            \
        }                                                         \
        QApplication application(argc, argv);                     \
        benchmark::Initialize(&argc, argv);                       \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) { \
            return 1;                                             \
        }                                                         \
        benchmark::RunSpecifiedBenchmarks();                      \
        benchmark::Shutdown();                                    \
        return 0;                                                 \
    }                                                             \
    static_assert(true, "")
