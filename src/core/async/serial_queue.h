#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace mivor::core::async {

// Runs asynchronous jobs one at a time in the order they were enqueued, each
// starting when the one before has ended. A job's failure is dropped without
// a trace and the next job runs. Jobs already enqueued still run after the
// queue object is gone (each job owns what it needs). Loop thread only.
class SerialQueue {
public:
    using Job = std::function<asio::awaitable<void>()>;

    // Jobs run on `executor`, whose io_context must have a kernel.
    explicit SerialQueue(asio::any_io_executor executor);

    // Appends `job` and returns at once. Throws StateError when the
    // executor's io_context has no kernel.
    void enqueue(Job job);

    // Jobs enqueued and not yet started.
    std::size_t waiting() const noexcept { return m_state->jobs.size(); }

private:
    struct State {
        std::deque<Job> jobs;
        bool draining = false;
    };

    static asio::awaitable<void> drain(std::shared_ptr<State> state);

    asio::any_io_executor m_executor;
    std::shared_ptr<State> m_state;
};

}  // namespace mivor::core::async
