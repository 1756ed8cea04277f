#pragma once

// The desktop transport of the channel to the worker: one std::thread that
// runs the worker's event loop (the kernel installed, every failure nothing
// else handles going to the worker's fatal-error handler), a mailbox for the
// interface thread's messages, and a gate in front of the sink so that
// nothing reaches it once stop() has begun.

#include "application/workers/backend_worker.h"
#include "application/workers/dto/worker_channel.h"
#include "application/workers/worker_mailbox.h"
#include "core/async/scheduler.h"

#include <asio/io_context.hpp>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace mivor::app {

// How a WorkerHost builds its worker; production uses the defaults.
struct WorkerHostOptions {
    BackendWorkerTuning tuning{};
    // Test seam: runs on the worker thread once the worker is built and its
    // processes started, before it takes messages and before the ready
    // notification. What it throws fails the start like a failure of the
    // build.
    std::function<void(BackendWorker&)> onBuilt{};
};

class WorkerHost final : public WorkerChannel {
public:
    explicit WorkerHost(WorkerHostOptions options = {});
    // stop().
    ~WorkerHost() override;

    // Starts the worker thread and returns at once; the start sequence runs
    // on that thread and ends with BackendReadyNotification, or with one
    // BackendErrorNotification when a step fails (the thread then stays, idle,
    // until stop()). Should the thread itself fail (not the worker's work),
    // the sink gets WorkerFailed with the failure's text, then WorkerExited.
    // Throws StateError when called a second time or after stop().
    void start(BackendWorkerInit init) override;

    // Thread-safe. Messages wait in the host until the worker listens, then
    // are handled in turns of the worker's loop in the order they were
    // posted (WorkerMailbox).
    void post(ToWorker message) override;

    // Stops the loop without running what is queued and without waiting for
    // running work. The worker thread then aborts the network transfers,
    // destroys the loop's pending work while the worker's objects still
    // live, then the worker (the database on its owner thread), and is
    // joined before this returns. Nothing reaches the sink once it returns,
    // and nothing is sent for the stop itself. Not from the worker thread.
    void stop() override;

private:
    class SinkGate;

    void threadMain(BackendWorkerInit init);
    void runLoop();
    // Blocks the worker thread until stop() has stopped the loop for good.
    void awaitStop();

    WorkerHostOptions m_options;
    core::async::SystemScheduler m_scheduler;
    std::shared_ptr<WorkerMailbox> m_mailbox;
    std::shared_ptr<SinkGate> m_gate;

    // Guards m_io's stopping against its destruction on the worker thread.
    std::mutex m_stateMutex;
    std::condition_variable m_stopped;
    bool m_started = false;
    bool m_stopRequested = false;
    std::unique_ptr<asio::io_context> m_io;
    std::thread m_thread;
};

}  // namespace mivor::app
