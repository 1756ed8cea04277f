#include "support/test_scheduler.h"

#include <asio/execution_context.hpp>
#include <asio/post.hpp>
#include <asio/query.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace mivor::test {

namespace {

struct PendingTimer {
    asio::any_io_executor executor;
    std::function<void()> fire;
};

// Ordered by due time, then by the order of scheduling.
using TimerKey = std::pair<core::UtcMicros, std::uint64_t>;

struct TimerTable {
    std::mutex mutex;
    std::map<TimerKey, PendingTimer> timers;
    std::uint64_t nextSequence = 0;
};

// The io_context owns its pending timers, so callbacks that hold objects of
// the loop go when the loop goes, whatever outlives it.
class VirtualTimerService final : public asio::execution_context::service {
public:
    static asio::execution_context::id id;

    explicit VirtualTimerService(asio::execution_context& context)
        : asio::execution_context::service(context), m_table(std::make_shared<TimerTable>()) {}

    const std::shared_ptr<TimerTable>& table() const { return m_table; }

private:
    void shutdown() override {
        std::map<TimerKey, PendingTimer> dropped;
        {
            const std::lock_guard lock(m_table->mutex);
            dropped.swap(m_table->timers);
        }
        // Destroyed outside the lock: a callback's captures may cancel timers.
    }

    std::shared_ptr<TimerTable> m_table;
};

asio::execution_context::id VirtualTimerService::id;

core::UtcMicros saturatingAdd(core::UtcMicros instant, std::int64_t delay) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    if (delay > 0 && instant > kMax - delay) {
        return kMax;
    }
    if (delay < 0 && instant < kMin - delay) {
        return kMin;
    }
    return instant + delay;
}

}  // namespace

core::async::TimerHandle TestScheduler::schedule(const asio::any_io_executor& executor,
                                                 std::chrono::microseconds delay,
                                                 std::function<void()> fire) {
    auto& context = asio::query(executor, asio::execution::context);
    const std::shared_ptr<TimerTable> table =
        asio::use_service<VirtualTimerService>(context).table();
    TimerKey key;
    {
        const std::lock_guard lock(table->mutex);
        key = TimerKey{saturatingAdd(m_clock.now(), delay.count()), table->nextSequence++};
        table->timers.emplace(key, PendingTimer{executor, std::move(fire)});
    }
    std::weak_ptr<TimerTable> weak = table;
    return core::async::TimerHandle([weak, key] {
        const auto alive = weak.lock();
        if (!alive) {
            return;
        }
        std::optional<PendingTimer> cancelled;
        {
            const std::lock_guard lock(alive->mutex);
            auto it = alive->timers.find(key);
            if (it == alive->timers.end()) {
                return;
            }
            cancelled.emplace(std::move(it->second));
            alive->timers.erase(it);
        }
    });
}

bool TestScheduler::fireEarliest(asio::io_context& io) {
    if (!asio::has_service<VirtualTimerService>(io)) {
        return false;
    }
    const std::shared_ptr<TimerTable> table = asio::use_service<VirtualTimerService>(io).table();
    std::optional<PendingTimer> due;
    {
        const std::lock_guard lock(table->mutex);
        if (table->timers.empty()) {
            return false;
        }
        auto earliest = table->timers.begin();
        // A test may have moved the clock past a timer already; time never
        // goes back.
        m_clock.set(std::max(m_clock.now(), earliest->first.first));
        due.emplace(std::move(earliest->second));
        table->timers.erase(earliest);
    }
    asio::post(due->executor, std::move(due->fire));
    return true;
}

void TestScheduler::runLoop(asio::io_context& io) {
    while (!io.stopped()) {
        while (io.poll() > 0) {
        }
        if (io.stopped()) {
            return;
        }
        if (!fireEarliest(io)) {
            // Nothing ready and no timer: only another thread can bring work.
            io.run_one();
        }
    }
}

void TestScheduler::runUntilIdle(asio::io_context& io) {
    do {
        // poll() stops an io_context that runs out of work; idle is not the
        // end here, so start it again each round.
        io.restart();
        while (io.poll() > 0) {
        }
    } while (fireEarliest(io));
}

std::size_t TestScheduler::pendingTimers(asio::io_context& io) const {
    if (!asio::has_service<VirtualTimerService>(io)) {
        return 0;
    }
    const std::shared_ptr<TimerTable> table = asio::use_service<VirtualTimerService>(io).table();
    const std::lock_guard lock(table->mutex);
    return table->timers.size();
}

}  // namespace mivor::test
