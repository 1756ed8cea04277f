#pragma once

#include "core/async/kernel.h"
#include "core/async/scheduler.h"

#include <asio/any_io_executor.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <thread>

namespace mivor::core::async {

// One io_context run by one std::thread: the worker's event loop. A failure
// escaping any handler goes to the fatal hook and the loop runs on with the
// next handler. The kernel (scheduler and hook) is installed on the
// io_context, so everything started on executor() finds it.
class WorkerLoop {
public:
    // Starts the thread. `scheduler` must outlive the loop; `hook` runs on
    // the loop thread.
    WorkerLoop(Scheduler& scheduler, FatalHook hook);

    // Stops the loop without running what is still queued, joins the thread,
    // then destroys pending handlers and suspended coroutines. Not from the
    // loop thread.
    ~WorkerLoop();

    WorkerLoop(const WorkerLoop&) = delete;
    WorkerLoop& operator=(const WorkerLoop&) = delete;

    // Posting to it from any thread is safe.
    asio::any_io_executor executor() { return m_io.get_executor(); }

    // Whether the caller runs on the loop thread.
    bool isLoopThread() const noexcept {
        return std::this_thread::get_id() == m_loopThreadId.load();
    }

private:
    void run();

    Scheduler& m_scheduler;
    asio::io_context m_io;
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::atomic<std::thread::id> m_loopThreadId;
    std::thread m_thread;
};

}  // namespace mivor::core::async
