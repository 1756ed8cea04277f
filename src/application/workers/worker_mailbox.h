#pragma once

// The interface thread's messages on their way to the worker: queued from
// any thread, handed to the worker's handler on its loop in posting order
// once the worker listens, dropped once closed.
//
// One message a turn of the loop. A handler runs its operation's
// synchronous part at once, and what that part sets off (an outcome on its
// way out, a coroutine it resumed) waits in the loop's queue; the next
// message's turn is queued behind it when the handler returns, so whatever
// the handler set off runs before the next message starts, however many
// are queued. Nothing else waits for it: work that keeps posting
// continuations takes turns with the messages and never holds them back.

#include "application/workers/dto/backend_dto.h"
#include "application/workers/dto/worker_channel.h"

#include <asio/any_io_executor.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace mivor::app {

class WorkerMailbox : public std::enable_shared_from_this<WorkerMailbox> {
public:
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
    void takeOne();

    std::mutex m_mutex;
    std::deque<ToWorker> m_queue;
    bool m_listening = false;
    bool m_turnScheduled = false;
    bool m_closed = false;
    asio::any_io_executor m_executor;
    std::function<void(ToWorker)> m_handler;
};

}  // namespace mivor::app
