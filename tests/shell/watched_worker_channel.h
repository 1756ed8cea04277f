#pragma once

// A channel to the real worker that a test can watch and upset: it counts
// what the worker sends as it is handed on to the interface, can drop the
// requests of one type as a worker that never takes them up would, and can
// end the worker the way a failing worker thread ends. The application owns
// the channel; the test keeps the shared WorkerTraffic.

#include "application/workers/dto/backend_dto.h"
#include "application/workers/dto/worker_channel.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace mivor::test {

class WorkerTraffic {
public:
    // Messages of the worker's own (not the host's reports) handed on so
    // far, and the lock-wait beats among them. A message is counted after
    // it was handed on, so once a count has grown, pumping the interface's
    // events delivers the message it counted.
    std::uint64_t fromWorker() const { return m_fromWorker.load(); }
    std::uint64_t lockWaitBeats() const { return m_lockWaitBeats.load(); }
    // Whether the worker's start notice of `requestId` was handed on.
    bool started(const std::string& requestId);

    // From now on requests of `kind` posted to the worker are dropped.
    void swallow(app::ToWorker::Kind kind);

    // Runs `action` once, on the posting thread, just before the next
    // request of `kind` is handed to the worker (to take another
    // connection's lock right after the worker's previous write, say).
    void beforeNext(app::ToWorker::Kind kind, std::function<void()> action);

    // Stops the worker, then reports its end to the interface as the host
    // does when its thread fails: WorkerFailed with `text`, then
    // WorkerExited. Interface thread only, after the start.
    void endWorker(const std::string& text);

private:
    friend class WatchedWorkerChannel;

    std::atomic<std::uint64_t> m_fromWorker{0};
    std::atomic<std::uint64_t> m_lockWaitBeats{0};
    std::mutex m_mutex;
    std::optional<app::ToWorker::Kind> m_swallowed;
    std::optional<app::ToWorker::Kind> m_before;
    std::function<void()> m_beforeAction;
    std::set<std::string> m_started;
    std::function<void(app::FromWorker)> m_sink;
    app::WorkerChannel* m_channel = nullptr;
};

class WatchedWorkerChannel final : public app::WorkerChannel {
public:
    WatchedWorkerChannel(std::unique_ptr<app::WorkerChannel> inner, std::shared_ptr<WorkerTraffic> traffic);
    ~WatchedWorkerChannel() override;

    void start(app::BackendWorkerInit init) override;
    void post(app::ToWorker message) override;
    void stop() override;

private:
    std::unique_ptr<app::WorkerChannel> m_inner;
    std::shared_ptr<WorkerTraffic> m_traffic;
};

}  // namespace mivor::test
