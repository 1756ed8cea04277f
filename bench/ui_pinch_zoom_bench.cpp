// What the pinch-zoom lens costs per frame, in a 480 x 900 window whose
// content is a screen's worth of widgets (labels, buttons and fields):
//   BM_ContentPaint  the content painted as it is at scale 1 (the bare
//                    baseline: what a repaint of the window draws anyway);
//   BM_LensPaint/2   the lens painting the same content magnified twice;
//   BM_LensPaint/3   and three times.
// The lens repaints on every 16 ms frame while zoomed; the ratios lens/bare
// are printed after the run.

#include "ui/foundation/global_pinch_zoom.h"
#include "ui_bench_main.h"

#include <benchmark/benchmark.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

std::map<int, double> g_microsPerFrame;

void printRatios() {
    const auto bare = g_microsPerFrame.find(1);
    if (bare == g_microsPerFrame.end() || bare->second <= 0) {
        return;
    }
    for (const int scale : {2, 3}) {
        const auto lens = g_microsPerFrame.find(scale);
        if (lens != g_microsPerFrame.end()) {
            std::printf("lens at %dx / bare content paint: %.2f (%.0f us / %.0f us)\n", scale,
                        lens->second / bare->second, lens->second, bare->second);
        }
    }
}

// The window, built once and kept until the QApplication ends.
struct ZoomWindow {
    QWidget window;
    mivor::ui::GlobalPinchZoom* zoom = nullptr;
    QWidget* content = nullptr;
    int scale = 1;

    ZoomWindow() {
        window.resize(480, 900);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        zoom = new mivor::ui::GlobalPinchZoom;
        layout->addWidget(zoom);
        content = new QWidget;
        auto* grid = new QGridLayout(content);
        for (int row = 0; row < 20; ++row) {
            grid->addWidget(new QLabel(QStringLiteral("Guten Morgen, wie geht es dir? %1").arg(row)), row, 0);
            grid->addWidget(new QLineEdit(QStringLiteral("Good morning %1").arg(row)), row, 1);
            grid->addWidget(new QPushButton(QStringLiteral("Play")), row, 2);
        }
        zoom->setContent(content);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            throw std::runtime_error("the window was not shown");
        }
    }

    // Pinches from the scale it has (1 at first) up to `target`.
    void zoomTo(int target) {
        static QPointingDevice* device = QTest::createTouchDevice();
        const int from = 100;
        const int to = from * target / scale;
        QTest::touchEvent(&window, device).press(0, {10, 10}, &window).press(1, {10 + from, 10}, &window);
        QTest::touchEvent(&window, device).move(0, {10, 10}, &window).move(1, {10 + to, 10}, &window);
        QTest::touchEvent(&window, device).release(0, {10, 10}, &window).release(1, {10 + to, 10}, &window);
        scale = target;
    }
};

ZoomWindow& zoomWindow() {
    static ZoomWindow* window = [] {
        auto* made = new ZoomWindow;
        mivor::bench::atUiTeardown([made] {
            printRatios();
            delete made;
        });
        return made;
    }();
    return *window;
}

// Paints `widget` into a frame-sized pixmap once per iteration and notes
// the mean time per frame under `key`.
void paintEach(benchmark::State& state, QWidget* widget, int key) {
    QPixmap frame(widget->size());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QPainter painter(&frame);
        widget->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame);
    }
    const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    g_microsPerFrame[key] = micros / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void BM_ContentPaint(benchmark::State& state) {
    ZoomWindow& window = zoomWindow();
    paintEach(state, window.content, 1);
}
BENCHMARK(BM_ContentPaint)->Unit(benchmark::kMicrosecond);

void BM_LensPaint(benchmark::State& state) {
    ZoomWindow& window = zoomWindow();
    const int scale = static_cast<int>(state.range(0));
    window.zoomTo(scale);
    if (window.zoom->model().scale() != scale || !window.zoom->lens()->isVisible()) {
        state.SkipWithError("the pinch did not zoom");
        return;
    }
    paintEach(state, window.zoom->lens(), scale);
}
BENCHMARK(BM_LensPaint)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

MIVOR_UI_BENCHMARK_MAIN();
