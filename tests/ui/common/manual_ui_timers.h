/*
 * ManualUiTimers is a UiTimerFactory whose timers keep their due times against a virtual clock in
 * a shared State. Each Timer adds itself to the state's list when made and removes itself when
 * destroyed. advance scans that list for the earliest active timer due within the step and fires
 * it.
 */
#pragma once

// Timers on virtual time for interface tests: nothing fires until the test
// calls advance(), which runs every timeout that falls due, in order.

#include "ui/common/ui_timer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mivor::test {

class ManualUiTimers final : public ui::UiTimerFactory {
public:
    ManualUiTimers() : m_state(std::make_shared<State>()) {}

    std::unique_ptr<ui::UiTimer> createTimer() override {
        return std::make_unique<Timer>(m_state);
    }

    // Moves virtual time forward, firing due timers at their own times.
    void advance(std::chrono::milliseconds by) {
        // Fires one timer per pass, the earliest due by end; on equal due times the one earlier in
        // the list, made first, wins because the compare is strict. Timers that a callback starts
        // with a due time inside the step fire in the same call.
        const std::int64_t end = m_state->now + by.count();
        while (true) {
            Timer* next = nullptr;
            for (Timer* timer : m_state->timers) {
                if (timer->m_active && timer->m_due <= end && (next == nullptr || timer->m_due < next->m_due)) {
                    next = timer;
                }
            }
            if (next == nullptr) {
                break;
            }
            // The clock moves to the due time and the callback is moved out before it runs, so the
            // callback sees the right time and can restart or stop its own timer.
            m_state->now = next->m_due;
            next->m_active = false;
            auto callback = std::move(next->m_callback);
            next->m_callback = {};
            if (callback) {
                callback();
            }
        }
        // Ends at end even when nothing fired: with timers due at 30 and 50, advance(100) fires
        // them at 30 and 50 and leaves the time at 100.
        m_state->now = end;
    }

    std::int64_t nowMs() const { return m_state->now; }

    // How many timers are pending.
    int activeCount() const {
        return static_cast<int>(std::count_if(m_state->timers.begin(), m_state->timers.end(),
                                              [](const Timer* t) { return t->m_active; }));
    }

private:
    class Timer;
    // Shared by the factory and every timer, so a timer that outlives the factory still has its
    // clock and list.
    struct State {
        std::int64_t now = 0;
        std::vector<Timer*> timers;
    };

    class Timer final : public ui::UiTimer {
    public:
        explicit Timer(std::shared_ptr<State> state) : m_state(std::move(state)) {
            m_state->timers.push_back(this);
        }
        ~Timer() override { std::erase(m_state->timers, this); }

        void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override {
            // The due time counts from the virtual now, and a restart replaces both the due time
            // and the callback.
            m_due = m_state->now + delay.count();
            m_active = true;
            m_callback = std::move(onTimeout);
        }
        void stop() override {
            m_active = false;
            m_callback = {};
        }
        bool isActive() const override { return m_active; }

        std::shared_ptr<State> m_state;
        std::int64_t m_due = 0;
        bool m_active = false;
        std::function<void()> m_callback;
    };

    std::shared_ptr<State> m_state;
};

}  // namespace mivor::test
