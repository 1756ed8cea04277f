#pragma once

// The one wait of the interface benchmarks: the event loop runs until a
// condition holds, asleep between events, so the waiting thread leaves its
// core to the worker and the painting it waits for. (processEvents with a
// maximum time would not do: it drops the flag to wait for events and
// spins.) Interface thread only.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace mivor::bench {

// Runs the event loop until `done` holds, asleep while no event comes (a
// timer wakes it every 5 ms to look again, for a condition that changes
// without an event); throws after `limit`.
inline void waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::minutes(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("timed out waiting for the interface");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// Runs the event loop until `steady` has held without a break for `quiet`
// (what an opening starts may send more once answered); throws after
// `limit`.
inline void waitUntilSteady(const std::function<bool()>& steady, std::chrono::milliseconds quiet,
                            std::chrono::milliseconds limit = std::chrono::minutes(5)) {
    auto steadySince = std::chrono::steady_clock::now();
    waitUntil(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            if (!steady()) {
                steadySince = now;
            }
            return now - steadySince > quiet;
        },
        limit);
}

}  // namespace mivor::bench
