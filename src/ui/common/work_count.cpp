/*
 * A hold taken at a count of zero starts a fresh one-shot, and the release that brings the count
 * back to zero completes it, waking untilIdle.
 */
#include "ui/common/work_count.h"

#include "ui/common/callback_awaitable.h"

#include <QTimer>

#include <utility>

namespace mivor::ui {

WorkCount::WorkCount() : m_state(std::make_shared<State>()) {
    m_state->idle.complete(true);
}

WorkCount::Hold& WorkCount::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void WorkCount::Hold::release() {
    const std::shared_ptr<State> state = std::exchange(m_state, nullptr);
    if (state && --state->count == 0) {
        state->idle.complete(true);
    }
}

WorkCount::Hold WorkCount::hold() {
    if (m_state->count++ == 0) {
        // The earlier one-shot has completed, so later waiters need a new one.
        m_state->idle = OneShot<bool>();
    }
    return Hold(m_state);
}

bool WorkCount::idle() const {
    return m_state->count == 0;
}

QCoro::Task<void> WorkCount::untilIdle() const {
    const std::shared_ptr<State> state = m_state;
    while (state->count > 0) {
        CallbackAwaitable<bool> ended;
        auto resolve = ended.resolver();
        // A zero-delay timer lets the releasing step finish first; the loop then checks again in
        // case work was held meanwhile.
        state->idle.whenDone([resolve] { QTimer::singleShot(0, [resolve] { resolve(true); }); });
        co_await ended;
    }
}

}  // namespace mivor::ui
