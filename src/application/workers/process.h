#pragma once

#include "application/workers/process_inbox.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

namespace mivor::app {

// A long-running task of the worker that reads its own inbox. The worker
// starts its processes before it handles the first message and then delivers
// every wake-up to each of them.
//
// Worker loop thread only. A started process must outlive its loop's
// io_context, or stop() must have been called and run() have ended.
class Process {
public:
    virtual ~Process() = default;

    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts run() on `executor` without waiting for it, the first time only;
    // later calls do nothing. A failure escaping run() reaches the kernel's
    // fatal hook. Throws StateError when the executor has no kernel.
    void start(const asio::any_io_executor& executor);

    bool started() const noexcept { return m_started; }

    // Puts `message` in the inbox. Dropped while the process is not started
    // (nobody listens yet) and once it is stopped.
    void deliver(WakeUpMessage message);

    // Closes the inbox; run() sees its end once it has taken what waits.
    void stop();

protected:
    // The process's work, reading `inbox` (a copy sharing the process's
    // queue). Ends when the process is done.
    virtual asio::awaitable<void> run(ProcessInbox inbox) = 0;

private:
    bool m_started = false;
    ProcessInbox m_inbox;
};

}  // namespace mivor::app
