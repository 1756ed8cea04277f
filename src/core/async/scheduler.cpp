#include "core/async/scheduler.h"

#include <asio/steady_timer.hpp>

#include <memory>
#include <system_error>
#include <utility>

namespace mivor::core::async {

namespace {

// The steady clock counts nanoseconds; longer delays than it can hold wait
// forever instead of overflowing.
constexpr std::int64_t kMaxDelayMicros =
    std::chrono::steady_clock::duration::max().count() / 1000 - 1;

}  // namespace

void TimerHandle::cancel() {
    if (m_cancel) {
        auto cancel = std::move(m_cancel);
        m_cancel = nullptr;
        cancel();
    }
}

const Clock& SystemScheduler::clock() const {
    return systemClock();
}

TimerHandle SystemScheduler::schedule(const asio::any_io_executor& executor,
                                      std::chrono::microseconds delay, std::function<void()> fire) {
    auto timer = std::make_shared<asio::steady_timer>(executor);
    if (delay.count() > kMaxDelayMicros) {
        timer->expires_at(asio::steady_timer::time_point::max());
    } else {
        timer->expires_after(std::chrono::duration_cast<asio::steady_timer::duration>(delay));
    }
    // The pending wait owns the timer; the handle only reaches it while it
    // is still waiting, so a handle kept after the loop is gone is harmless.
    std::weak_ptr<asio::steady_timer> weak = timer;
    auto onExpiry = [timer, fire = std::move(fire)](const std::error_code& error) {
        if (!error) {
            fire();
        }
    };
    timer->async_wait(std::move(onExpiry));
    return TimerHandle([weak] {
        if (auto alive = weak.lock()) {
            alive->cancel();
        }
    });
}

void SystemScheduler::runLoop(asio::io_context& io) {
    io.run();
}

}  // namespace mivor::core::async
