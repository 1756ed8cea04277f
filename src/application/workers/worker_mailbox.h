#pragma once

// The interface thread's messages on their way to the worker: queued from
// any thread, handed to the worker's handler on its loop in posting order
// once the worker listens, dropped once closed.
//
// A turn of the loop takes the messages that were queued when it began, in
// order, until they are all taken or the turn has run kTurnBudget; then the
// next turn is queued behind whatever the handlers set off (an outcome on its
// way out, a coroutine they resumed). So a burst posted at once is handled
// together, and what it set off runs once, after it: wake-ups sent together
// reach the background processes before any of them resumes, and many small
// requests do not each wait for a step of a long operation that yields
// between its steps. A message posted during a turn waits for the next one,
// so what a handler sets off runs before the messages that come after it;
// work that keeps posting continuations takes turns with the messages, and
// neither holds the other back for longer than a turn.

#include "application/workers/dto/backend_dto.h"
#include "application/workers/dto/worker_channel.h"

#include <asio/any_io_executor.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace mivor::app {

class WorkerMailbox : public std::enable_shared_from_this<WorkerMailbox> {
public:
    // How long a turn goes on taking the messages queued at its start, on
    // the loop's scheduler clock: short beside a frame of the interface,
    // long beside a small request's handler.
    static constexpr std::chrono::microseconds kTurnBudget{5000};

    // Thread-safe. Dropped once closed.
    void post(ToWorker message);

    // Starts handing messages to `handler` on `executor`'s loop (which needs
    // a kernel: a handler's failure goes to its fatal hook, and the messages
    // behind it still run). Once, from any thread.
    void listen(asio::any_io_executor executor, std::function<void(ToWorker)> handler);

    // Drops what is queued and everything posted later. Thread-safe.
    void close();

private:
    void scheduleTurnLocked();
    void takeTurn();

    std::mutex m_mutex;
    std::deque<ToWorker> m_queue;
    bool m_listening = false;
    bool m_turnScheduled = false;
    bool m_closed = false;
    asio::any_io_executor m_executor;
    std::function<void(ToWorker)> m_handler;
};

}  // namespace mivor::app
