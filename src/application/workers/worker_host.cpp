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

#include <exception>
#include <utility>

namespace mivor::app {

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
      m_mailbox(std::make_shared<WorkerMailbox>()),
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
