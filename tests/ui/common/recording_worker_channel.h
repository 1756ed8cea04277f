#pragma once

// A worker channel without a worker, for tests of the worker client. The
// test plays the worker: workerSends() hands a message to the client's sink
// from another thread (as the real worker thread does), and `posted` records
// what the client sent. The test keeps the shared log; the client owns the
// channel.

#include "application/workers/dto/backend_dto.h"
#include "application/workers/dto/worker_channel.h"
#include "core/errors.h"

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace mivor::test {

struct RecordingWorkerChannelLog {
    std::mutex mutex;
    std::optional<app::BackendWorkerInit> init;
    std::vector<app::ToWorker> posted;
    int startCount = 0;
    int stopCount = 0;
    bool stopped = false;

    // Sends `message` as the worker would, from a thread of its own.
    void workerSends(app::FromWorker message) {
        std::function<void(app::FromWorker)> sink;
        {
            const std::lock_guard lock(mutex);
            if (!init || stopped) {
                return;
            }
            sink = init->sink;
        }
        std::thread worker([&sink, &message] { sink(std::move(message)); });
        worker.join();
    }

    // The messages the client posted so far.
    std::vector<app::ToWorker> postedMessages() {
        const std::lock_guard lock(mutex);
        return posted;
    }

    // The posted messages of type T, in order.
    template <typename T>
    std::vector<T> postedOf() {
        std::vector<T> found;
        for (const auto& message : postedMessages()) {
            if (const T* held = message.getIf<T>()) {
                found.push_back(*held);
            }
        }
        return found;
    }
};

class RecordingWorkerChannel final : public app::WorkerChannel {
public:
    explicit RecordingWorkerChannel(std::shared_ptr<RecordingWorkerChannelLog> record) : m_record(std::move(record)) {}

    void start(app::BackendWorkerInit init) override {
        const std::lock_guard lock(m_record->mutex);
        if (m_record->startCount++ > 0) {
            throw core::StateError("Worker already started");
        }
        m_record->init = std::move(init);
    }

    void post(app::ToWorker message) override {
        const std::lock_guard lock(m_record->mutex);
        if (!m_record->stopped) {
            m_record->posted.push_back(std::move(message));
        }
    }

    void stop() override {
        const std::lock_guard lock(m_record->mutex);
        ++m_record->stopCount;
        m_record->stopped = true;
    }

private:
    std::shared_ptr<RecordingWorkerChannelLog> m_record;
};

}  // namespace mivor::test
