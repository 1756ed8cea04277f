/*
 * Queues messages from any thread and hands them to the listening handler on its executor, in
 * posting order. Under m_mutex, m_turnScheduled keeps at most one turn queued on the loop. Each
 * turn handles only the messages present when it began, stops early once kTurnBudget has passed,
 * then queues the next turn if messages remain.
 */
#include "application/workers/worker_mailbox.h"

#include "core/async/kernel.h"
#include "core/clock.h"
#include "core/utc_time.h"

#include <asio/post.hpp>

#include <cstddef>
#include <exception>
#include <optional>
#include <utility>

namespace mivor::app {

void WorkerMailbox::post(ToWorker message) {
    const std::lock_guard lock(m_mutex);
    if (m_closed) {
        return;
    }
    m_queue.push_back(std::move(message));
    scheduleTurnLocked();
}

void WorkerMailbox::listen(asio::any_io_executor executor, std::function<void(ToWorker)> handler) {
    const std::lock_guard lock(m_mutex);
    m_executor = std::move(executor);
    m_handler = std::move(handler);
    m_listening = true;
    scheduleTurnLocked();
}

void WorkerMailbox::close() {
    std::deque<ToWorker> dropped;
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        // The messages are swapped out so their destructors run after the lock is released.
        dropped.swap(m_queue);
    }
}

// One turn queued at a time keeps the order: a message posted meanwhile
// waits for the turn after it.
void WorkerMailbox::scheduleTurnLocked() {
    if (!m_listening || m_turnScheduled || m_closed || m_queue.empty()) {
        return;
    }
    m_turnScheduled = true;
    asio::post(m_executor, [self = shared_from_this()] { self->takeTurn(); });
}

void WorkerMailbox::takeTurn() {
    const core::Clock& clock = core::async::schedulerOf(m_executor).clock();
    const core::UtcMicros ends = clock.now() + kTurnBudget.count();
    std::size_t left = 0;
    {
        const std::lock_guard lock(m_mutex);
        // Only this many are taken now; messages posted during the turn wait for the next turn.
        left = m_queue.size();
    }
    while (left > 0) {
        std::optional<ToWorker> next;
        {
            const std::lock_guard lock(m_mutex);
            if (m_closed || m_queue.empty()) {
                m_turnScheduled = false;
                return;
            }
            next.emplace(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        --left;
        // A handler's failure must not strand the messages behind it.
        try {
            // Called without the lock, so a handler can post without deadlocking.
            m_handler(std::move(*next));
        } catch (...) {
            core::async::reportFatal(m_executor, std::current_exception());
        }
        // The budget is checked after each message, so every turn handles at least one.
        if (clock.now() >= ends) {
            break;
        }
    }
    const std::lock_guard lock(m_mutex);
    m_turnScheduled = false;
    // Queues the next turn for leftover or newly posted messages.
    scheduleTurnLocked();
}

}  // namespace mivor::app
