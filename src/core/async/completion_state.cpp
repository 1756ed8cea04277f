#include "core/async/completion_state.h"

#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <system_error>

namespace mivor::core::async::detail {

// Keeps a sleeper listed for exactly as long as its frame holds the timer,
// also when the frame is destroyed while it sleeps.
class SleeperRegistration {
public:
    SleeperRegistration(Settlement& settlement, asio::steady_timer& sleeper)
        : m_settlement(settlement), m_sleeper(sleeper) {
        m_settlement.m_sleepers.push_back(&m_sleeper);
    }
    ~SleeperRegistration() { std::erase(m_settlement.m_sleepers, &m_sleeper); }
    SleeperRegistration(const SleeperRegistration&) = delete;
    SleeperRegistration& operator=(const SleeperRegistration&) = delete;

private:
    Settlement& m_settlement;
    asio::steady_timer& m_sleeper;
};

void Settlement::markSettled() {
    m_settled = true;
    // Cancelling queues each sleeper's resumption on its executor; nobody
    // runs inside this call.
    const auto sleepers = std::move(m_sleepers);
    m_sleepers.clear();
    for (asio::steady_timer* sleeper : sleepers) {
        sleeper->cancel();
    }
}

asio::awaitable<void> awaitSettled(std::shared_ptr<Settlement> settlement) {
    if (settlement->settled()) {
        co_return;
    }
    const auto executor = co_await asio::this_coro::executor;
    asio::steady_timer sleeper(executor, asio::steady_timer::time_point::max());
    const SleeperRegistration registration(*settlement, sleeper);
    // The timer never expires: only the settlement's cancel completes it.
    std::error_code woken;
    co_await sleeper.async_wait(asio::redirect_error(asio::use_awaitable, woken));
}

}  // namespace mivor::core::async::detail
