#include "core/async/serial_queue.h"

#include "core/async/spawn_guarded.h"

#include <utility>

namespace mivor::core::async {

SerialQueue::SerialQueue(asio::any_io_executor executor)
    : m_executor(std::move(executor)), m_state(std::make_shared<State>()) {}

void SerialQueue::enqueue(Job job) {
    m_state->jobs.push_back(std::move(job));
    if (m_state->draining) {
        return;
    }
    // Marked before the spawn: the drain may run, and even finish, inside it.
    m_state->draining = true;
    try {
        spawnGuarded(m_executor, drain(m_state));
    } catch (...) {
        m_state->draining = false;
        m_state->jobs.pop_back();
        throw;
    }
}

asio::awaitable<void> SerialQueue::drain(std::shared_ptr<State> state) {
    while (!state->jobs.empty()) {
        Job job = std::move(state->jobs.front());
        state->jobs.pop_front();
        try {
            co_await job();
        } catch (...) {
            // Dropped by contract: one job's failure must not stop the next.
        }
    }
    state->draining = false;
}

}  // namespace mivor::core::async
