/*
 * Wraps the real worker channel and shares a WorkerTraffic with the test, guarding its plain
 * fields with one mutex and its counters with atomics. The constructor lends the traffic the inner
 * channel. `start` stores the unwrapped sink and hands the inner channel a counting sink in its
 * place. `post` drops or delays requests as the traffic asks before passing them on. The
 * destructor takes the channel and sink back, so an `endWorker` after the channel is gone stops
 * nothing and reports nothing.
 */
#include "shell/watched_worker_channel.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace mivor::test {

bool WorkerTraffic::started(const std::string& requestId) {
    const std::lock_guard lock(m_mutex);
    // True once the wrapped sink has recorded the request's start notice.
    return m_started.count(requestId) != 0;
}

void WorkerTraffic::swallow(app::ToWorker::Kind kind) {
    const std::lock_guard lock(m_mutex);
    // Only one kind is dropped at a time; a later call replaces the earlier.
    m_swallowed = kind;
}

// A later call replaces a hook that has not run yet.
void WorkerTraffic::beforeNext(app::ToWorker::Kind kind, std::function<void()> action) {
    const std::lock_guard lock(m_mutex);
    m_before = kind;
    m_beforeAction = std::move(action);
}

// Sink and channel are copied under the lock and used after it, so the mutex is not held while the
// worker stops or the interface gets the reports.
void WorkerTraffic::endWorker(const std::string& text) {
    std::function<void(app::FromWorker)> sink;
    app::WorkerChannel* channel = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        sink = m_sink;
        channel = m_channel;
    }
    if (channel != nullptr) {
        channel->stop();
    }
    if (sink) {
        // The stored sink is the unwrapped one, so these reports are never counted.
        sink(app::WorkerFailed{.text = text});
        sink(app::WorkerExited{});
    }
}

WatchedWorkerChannel::WatchedWorkerChannel(std::unique_ptr<app::WorkerChannel> inner,
                                           std::shared_ptr<WorkerTraffic> traffic)
    : m_inner(std::move(inner)), m_traffic(std::move(traffic)) {
    const std::lock_guard lock(m_traffic->m_mutex);
    m_traffic->m_channel = m_inner.get();
}

// Cleared under the lock, so a concurrent `endWorker` sees either both or neither.
WatchedWorkerChannel::~WatchedWorkerChannel() {
    const std::lock_guard lock(m_traffic->m_mutex);
    m_traffic->m_channel = nullptr;
    m_traffic->m_sink = nullptr;
}

void WatchedWorkerChannel::start(app::BackendWorkerInit init) {
    {
        const std::lock_guard lock(m_traffic->m_mutex);
        m_traffic->m_sink = init.sink;
    }
    // The message's kind is read before it is moved into the sink; the counters grow only after
    // the hand-off, as the header promises.
    init.sink = [sink = init.sink, traffic = m_traffic](app::FromWorker message) {
        const bool beat = message.holds<app::DatabaseLockWaitNotification>();
        const bool hostReport = message.holds<app::WorkerFailed>() || message.holds<app::WorkerExited>();
        std::optional<std::string> started;
        if (const auto* notice = message.getIf<app::RequestStartedNotification>()) {
            started = notice->requestId;
        }
        sink(std::move(message));
        if (!hostReport) {
            traffic->m_fromWorker.fetch_add(1);
        }
        if (beat) {
            traffic->m_lockWaitBeats.fetch_add(1);
        }
        if (started) {
            const std::lock_guard lock(traffic->m_mutex);
            traffic->m_started.insert(*started);
        }
    };
    m_inner->start(std::move(init));
}

void WatchedWorkerChannel::post(app::ToWorker message) {
    std::function<void()> before;
    {
        const std::lock_guard lock(m_traffic->m_mutex);
        // A swallowed request never reaches the inner channel.
        if (m_traffic->m_swallowed && message.kind() == *m_traffic->m_swallowed) {
            return;
        }
        // The hook is taken and cleared under the lock, so it runs once, and it runs after the
        // lock is released.
        if (m_traffic->m_before && message.kind() == *m_traffic->m_before) {
            m_traffic->m_before.reset();
            before = std::move(m_traffic->m_beforeAction);
            m_traffic->m_beforeAction = nullptr;
        }
    }
    if (before) {
        before();
    }
    m_inner->post(std::move(message));
}

void WatchedWorkerChannel::stop() {
    m_inner->stop();
}

}  // namespace mivor::test
