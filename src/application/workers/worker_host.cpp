// The worker thread's life: start() makes the io_context and starts the
// thread, which installs the kernel (fatal hook = the worker's fatal-error
// handler), spawns the start sequence and runs the loop until stop().
// Teardown order on that thread: network transfers aborted, io_context
// destroyed (pending coroutines die while the objects they refer to still
// live), then the worker, the token bridge and the pending-response map.
//
// Two locks, never held together: the mailbox's (queue of posted messages)
// and the gate's (held while the sink runs, so stop() waits for a delivery
// in progress and none begins afterwards). m_stateMutex only orders the
// io_context's stop against its destruction.

#include "application/workers/worker_host.h"

#include "application/workers/backend_worker_io.h"
#include "core/async/kernel.h"
#include "core/async/spawn_guarded.h"
#include "core/errors.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include <deque>
#include <exception>
#include <optional>
#include <utility>

namespace mivor::app {

// The interface thread's messages on their way to the worker: queued from
// any thread, delivered on the worker's loop in posting order once the
// worker listens, dropped once closed.
class WorkerHost::Mailbox : public std::enable_shared_from_this<Mailbox> {
public:
    void post(ToWorker message) {
        const std::lock_guard lock(m_mutex);
        if (m_closed) {
            return;
        }
        m_queue.push_back(std::move(message));
        scheduleDrainLocked();
    }

    // Worker loop thread, once.
    void listen(asio::any_io_executor executor, std::function<void(ToWorker)> handler) {
        const std::lock_guard lock(m_mutex);
        m_executor = std::move(executor);
        m_handler = std::move(handler);
        m_listening = true;
        scheduleDrainLocked();
    }

    void close() {
        std::deque<ToWorker> dropped;
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
            dropped.swap(m_queue);
        }
    }

private:
    // One drain at a time keeps the order: a message posted while a drain
    // runs is taken by that drain.
    void scheduleDrainLocked() {
        if (!m_listening || m_drainScheduled || m_queue.empty()) {
            return;
        }
        m_drainScheduled = true;
        asio::post(m_executor, [self = shared_from_this()] { self->drain(); });
    }

    void drain() {
        for (;;) {
            std::optional<ToWorker> next;
            {
                const std::lock_guard lock(m_mutex);
                if (m_closed || m_queue.empty()) {
                    m_drainScheduled = false;
                    return;
                }
                next.emplace(std::move(m_queue.front()));
                m_queue.pop_front();
            }
            // A handler's failure must not strand the messages behind it.
            try {
                m_handler(std::move(*next));
            } catch (...) {
                core::async::reportFatal(m_executor, std::current_exception());
            }
        }
    }

    std::mutex m_mutex;
    std::deque<ToWorker> m_queue;
    bool m_listening = false;
    bool m_drainScheduled = false;
    bool m_closed = false;
    asio::any_io_executor m_executor;
    std::function<void(ToWorker)> m_handler;
};

// The sink behind a lock: closing waits for a delivery in progress, and no
// delivery begins afterwards.
class WorkerHost::SinkGate {
public:
    void setSink(std::function<void(FromWorker)> sink) {
        const std::lock_guard lock(m_mutex);
        m_sink = std::move(sink);
    }

    void send(FromWorker message) {
        const std::lock_guard lock(m_mutex);
        if (m_open && m_sink) {
            m_sink(std::move(message));
        }
    }

    void close() {
        const std::lock_guard lock(m_mutex);
        m_open = false;
    }

private:
    std::mutex m_mutex;
    bool m_open = true;
    std::function<void(FromWorker)> m_sink;
};

WorkerHost::WorkerHost(WorkerHostOptions options)
    : m_options(std::move(options)),
      m_mailbox(std::make_shared<Mailbox>()),
      m_gate(std::make_shared<SinkGate>()) {}

WorkerHost::~WorkerHost() {
    stop();
}

void WorkerHost::start(BackendWorkerInit init) {
    {
        const std::lock_guard lock(m_stateMutex);
        if (m_started || m_stopRequested) {
            throw core::StateError(m_started ? "WorkerHost.start() called twice"
                                             : "WorkerHost.start() called after stop()");
        }
        m_io = std::make_unique<asio::io_context>();
        m_started = true;
    }
    m_gate->setSink(std::move(init.sink));
    init.sink = nullptr;
    m_thread = std::thread([this, init = std::move(init)]() mutable { threadMain(std::move(init)); });
}

void WorkerHost::post(ToWorker message) {
    m_mailbox->post(std::move(message));
}

void WorkerHost::stop() {
    m_mailbox->close();
    m_gate->close();
    {
        const std::lock_guard lock(m_stateMutex);
        m_stopRequested = true;
        if (m_io != nullptr) {
            m_io->stop();
        }
    }
    m_stopped.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void WorkerHost::threadMain(BackendWorkerInit init) {
    const std::shared_ptr<SinkGate> gate = m_gate;
    const SendToMain send = [gate](FromWorker message) { gate->send(std::move(message)); };
    auto objects = std::make_shared<BackendWorkerObjects>();
    std::exception_ptr escaped;
    try {
        asio::io_context& io = *m_io;
        const auto work = asio::make_work_guard(io);
        core::async::installKernel(
            io, m_scheduler,
            [init, send](std::exception_ptr failure) { reportFatalIsolateError(init, send, failure); });

        auto subscribe = [mailbox = m_mailbox, onBuilt = m_options.onBuilt,
                          executor = io.get_executor()](BackendWorker& worker) {
            if (onBuilt) {
                onBuilt(worker);
            }
            mailbox->listen(executor,
                            [&worker](ToWorker message) { worker.handleMessage(std::move(message)); });
        };
        core::async::spawnGuarded(io.get_executor(), runBackend(init, send, m_options.tuning, objects,
                                                                std::move(subscribe)));
        runLoop();
        awaitStop();
    } catch (...) {
        escaped = std::current_exception();
    }

    if (objects->worker != nullptr) {
        objects->worker->shutdownNetwork();
    }
    std::unique_ptr<asio::io_context> io;
    {
        const std::lock_guard lock(m_stateMutex);
        io = std::move(m_io);
    }
    io.reset();
    objects->worker.reset();
    objects->tokenBridge.reset();
    objects->pendingResponses.reset();

    if (escaped) {
        try {
            send(WorkerFailed{.text = fatalFailureText(escaped)});
            send(WorkerExited{});
        } catch (...) {
            // The sink must not throw; if it does, nobody is left to tell.
        }
    }
}

void WorkerHost::runLoop() {
    asio::io_context& io = *m_io;
    // A failure escaping a handler leaves run() with the loop intact;
    // entering again resumes with the next handler.
    for (;;) {
        try {
            m_scheduler.runLoop(io);
            return;
        } catch (...) {
            core::async::reportFatal(io.get_executor(), std::current_exception());
        }
    }
}

void WorkerHost::awaitStop() {
    std::unique_lock lock(m_stateMutex);
    m_stopped.wait(lock, [this] { return m_stopRequested; });
}

}  // namespace mivor::app
