#pragma once

// One-shot timers of the interface thread behind a seam, so widgets whose
// behaviour depends on a delay (debounces, hover look-ups) can be driven by
// virtual time in tests instead of real sleeps.

#include <chrono>
#include <functional>
#include <memory>

namespace mivor::ui {

// A restartable one-shot timer. Interface thread only.
class UiTimer {
public:
    virtual ~UiTimer() = default;

    // (Re)starts the timer: `onTimeout` runs once, `delay` from now, on the
    // interface thread, unless the timer is stopped, restarted or destroyed
    // first. A restart replaces the earlier callback.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) = 0;

    // Cancels a pending timeout; does nothing when none is pending.
    virtual void stop() = 0;

    // True from start until the timeout ran or the timer was stopped.
    virtual bool isActive() const = 0;
};

// Makes timers. Interface thread only.
class UiTimerFactory {
public:
    virtual ~UiTimerFactory() = default;
    virtual std::unique_ptr<UiTimer> createTimer() = 0;
};

// The process-wide factory of real timers (QTimer, precise).
UiTimerFactory& systemUiTimerFactory();

}  // namespace mivor::ui
