#pragma once

#include "core/async/async_signal.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>

namespace mivor::app {

// Asks the worker's background processes to act soon. The worker makes one
// for every wake-up from the interface thread and after every committed
// change.
struct WakeUpMessage {};

// What ended a timed wait on an inbox.
enum class InboxWait {
    message,   // a message is waiting
    ended,     // the inbox is closed and empty
    timedOut,  // the time ran out first
};

// A background process's queue of messages, read by one coroutine that can
// wait for the next message with a time limit. Copies share one queue.
// Worker loop thread only. A pending wait keeps the queue alive, so every
// copy may go first.
class ProcessInbox {
public:
    ProcessInbox();

    // Appends `message`; dropped once the inbox is closed.
    void add(WakeUpMessage message);

    // No further messages are accepted; a reader sees the end once the
    // waiting ones are taken. Repeated calls do nothing.
    void close();

    bool closed() const noexcept { return m_state->closed; }

    // Messages waiting.
    std::size_t size() const noexcept { return m_state->waiting; }

    // Waits at most `timeout` (measured from this call, on the loop's
    // scheduler) until a message waits or the inbox has ended. Returns at
    // once when either holds already. Needs the kernel on the caller's loop.
    asio::awaitable<InboxWait> waitFor(std::chrono::microseconds timeout);

    // Takes every waiting message and returns how many there were: a burst
    // of wake-ups is one request to act.
    std::size_t takeAll() noexcept;

private:
    struct State {
        std::size_t waiting = 0;
        bool closed = false;
        core::async::AsyncSignal changed;
    };

    static asio::awaitable<InboxWait> awaitChange(std::shared_ptr<State> state,
                                                  std::chrono::microseconds timeout);

    std::shared_ptr<State> m_state;
};

}  // namespace mivor::app
