// Wrapping a large dictionary article for display:
//   BM_WrapArticleBody/<columns>  wrapArticleBody of a 200 KB body of 4 000
//                                 lines plus one unbroken 1 MB line, and the
//                                 fragments of 500 highlighted lines
//                                 (splitHighlightsToFragments), at 20 and 80
//                                 columns;
//   BM_SplitArticleBody           the bare split of the same body at "\n",
//                                 as the baseline.
// The ratio wrap/split per column count is printed after the run.

#include "ui/dictionary/article_wrap.h"
#include "ui_bench_main.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace {

using mivor::ui::wrapArticleBody;

// With 4 000 lines and 500 highlighted ones, every 8th line (4 000 / 500) gets a highlight, so the
// highlighted lines are 0, 8, …, 3 992.
constexpr int kLines = 4000;
constexpr int kHighlighted = 500;
// 1 << 20 = 1 048 576 characters, the one line that no white space can break.
constexpr qsizetype kUnbroken = 1 << 20;

std::map<int, double> g_microsPerIteration;  // columns, or 0 for the split

// Prints nothing unless the split baseline ran and took a positive time, which also keeps the
// division from dividing by zero.
void printRatios() {
    const auto split = g_microsPerIteration.find(0);
    if (split == g_microsPerIteration.end() || split->second <= 0) {
        return;
    }
    // The map is ordered by key, so 0 (the split) comes first and is skipped, then 20 and 80 print
    // in that order.
    for (const auto& [columns, micros] : g_microsPerIteration) {
        if (columns > 0) {
            std::printf("wrap at %d columns / split at \"\\n\": %.1f (%.0f us / %.0f us)\n", columns,
                        micros / split->second, micros, split->second);
        }
    }
}

// 4 000 lines of about 50 characters: indented entries, words of 2 to 12
// letters, now and then a line with a run of spaces; then one line of 1 MB
// without white space.
const QString& body() {
    // Built once, on the first call; both benchmarks call body() before their timed loop, so
    // building the text is never timed.
    static const QString text = [] {
        // A fixed seed gives the same body on every run, so runs can be compared.
        std::mt19937 random(42);
        std::uniform_int_distribution<int> wordLength(2, 12);
        std::uniform_int_distribution<int> letter('a', 'z');
        std::uniform_int_distribution<int> indent(0, 6);
        QString result;
        for (int line = 0; line < kLines; ++line) {
            result += QString(indent(random), QLatin1Char(' '));
            const bool table = line % 37 == 0;
            // Each word counts as size + 1, even when two spaces follow it. The loop stops once
            // the count reaches 46, so a line holds between 46 and 58 counted characters, plus its
            // indent.
            for (int length = 0; length < 46;) {
                const int size = wordLength(random);
                for (int i = 0; i < size; ++i) {
                    result += QChar(letter(random));
                }
                result += table ? QStringLiteral("  ") : QStringLiteral(" ");
                length += size + 1;
            }
            result += QLatin1Char('\n');
        }
        // This comes after the last '\n', so the unbroken run is the last line, with no newline
        // after it, and the split yields 4 001 lines.
        result += QString(kUnbroken, QLatin1Char('x'));
        return result;
    }();
    return text;
}

const std::vector<mivor::dict::v1::GrepMatchedLine>& highlights() {
    static const std::vector<mivor::dict::v1::GrepMatchedLine> lines = [] {
        std::vector<mivor::dict::v1::GrepMatchedLine> result;
        for (int i = 0; i < kHighlighted; ++i) {
            mivor::dict::v1::GrepMatchedLine line;
            line.set_line_number(static_cast<std::uint32_t>(i * (kLines / kHighlighted)));
            // Each highlighted line gets the same two matches, from column 3 to 9 and from 20 to
            // 31.
            for (const auto& [start, end] : {std::pair{3U, 9U}, std::pair{20U, 31U}}) {
                auto* match = line.add_grep_matches();
                match->set_start(start);
                match->set_end(end);
            }
            result.push_back(line);
        }
        return result;
    }();
    return lines;
}

void BM_WrapArticleBody(benchmark::State& state) {
    const QString& text = body();
    const auto columns = static_cast<int>(state.range(0));
    double totalMicros = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto wrapped = wrapArticleBody(text, columns);
        const auto fragments = mivor::ui::splitHighlightsToFragments(wrapped, highlights());
        benchmark::DoNotOptimize(fragments);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        totalMicros += std::chrono::duration<double, std::micro>(elapsed).count();
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    // Mean microseconds per iteration, stored under the column count for printRatios.
    g_microsPerIteration[columns] = totalMicros / static_cast<double>(state.iterations());
    // A QString holds UTF-16 code units, so each character counts as 2 bytes.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_SplitArticleBody(benchmark::State& state) {
    const QString& text = body();
    double totalMicros = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QStringList lines = text.split(QLatin1Char('\n'));
        benchmark::DoNotOptimize(lines);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        totalMicros += std::chrono::duration<double, std::micro>(elapsed).count();
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    g_microsPerIteration[0] = totalMicros / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
    // Registers the ratio printout only once, however often this runs; if this benchmark is
    // filtered out, no ratios are printed.
    static bool registered = false;
    if (!registered) {
        registered = true;
        mivor::bench::atUiTeardown(printRatios);
    }
}

}  // namespace

// The split is registered first, so by default the baseline runs before the wraps it is compared
// with.
BENCHMARK(BM_SplitArticleBody)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapArticleBody)->Arg(20)->Arg(80)->UseManualTime()->Unit(benchmark::kMicrosecond);

MIVOR_UI_BENCHMARK_MAIN();
