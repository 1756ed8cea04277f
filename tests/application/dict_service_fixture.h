#pragma once

// A fixture for the use cases that call the service: a worker loop on its own
// thread with virtual time (pauses of the long-task poller end at once), the
// local fake service on loopback (answers over real HTTP through libcurl, so
// a real loop thread is needed), a real database file made on the loop
// thread, the compression back end installed there, and every log record
// captured. The database, the client and the use cases belong to the loop
// thread: reach them only inside run() or onLoop().

#include "application/usecases/dict_cache_use_cases.h"
#include "application/usecases/dict_use_cases.h"
#include "application/usecases/practice_evaluate_answer_use_cases.h"
#include "application/usecases/practice_generate_task_use_cases.h"
#include "core/app_logger.h"
#include "core/async/spawn_guarded.h"
#include "core/async/worker_loop.h"
#include "database/mivor_database.h"
#include "protocol/api_client.h"
#include "protocol/curl_http_client_io.h"
#include "support/fake_clock.h"
#include "support/fake_service/fake_service.h"
#include "support/fixed_randomness.h"
#include "support/in_memory_token_storage.h"
#include "support/patience.h"
#include "support/temp_dir.h"
#include "support/test_scheduler.h"

#include <gtest/gtest.h>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace mivor::test {

inline constexpr std::int64_t kMillisPerDay = 86'400'000;
inline constexpr std::int64_t kMicrosPerDay = kMillisPerDay * 1000;

class DictServiceFixture : public testing::Test {
protected:
    DictServiceFixture();
    ~DictServiceFixture() override;

    // Starts `make()` (which returns an asio::awaitable) on the loop; the
    // future holds its outcome.
    template <class Make>
    auto start(Make make);

    // Runs `make()` on the loop to its end and yields its value or rethrows
    // its failure.
    template <class Make>
    auto run(Make make) {
        auto pending = start(std::move(make));
        if (pending.wait_for(kPatience) != std::future_status::ready) {
            throw std::runtime_error("no outcome within " + std::to_string(kPatience.count()) +
                                     " s");
        }
        return pending.get();
    }

    // Runs a plain callable on the loop thread and yields its result.
    template <class F>
    auto onLoop(F f) {
        using T = std::invoke_result_t<F&>;
        return run([f = std::move(f)]() mutable -> asio::awaitable<T> { co_return f(); });
    }

    // The time limits of the client; call before the client is first used.
    void useLimits(protocol::ApiTimeLimits limits) { m_limits = limits; }

    // Loop thread only.
    db::MivorDatabase& database() { return *m_database; }
    protocol::ApiClient& api();
    core::AppLogger& backendLogger();
    app::DictUseCases& dict();
    app::DictCacheUseCases& dictCache();
    app::PracticeGenerateTaskUseCases& generator();
    app::PracticeEvaluateAnswerUseCases& evaluator();

    FakeService& service() { return m_service; }
    // The virtual clock of the loop, the database and the fake.
    FakeClock& clock() { return m_scheduler.fakeClock(); }
    std::int64_t nowMillis() { return clock().now() / 1000; }

    // Messages logged so far by the named logger at the level, in order.
    std::vector<std::string> logged(std::string_view loggerName, core::LogLevel level) const;
    void clearLogged();

    // Failures that reached the loop's fatal hook.
    std::vector<std::string> fatalTexts() const;

private:
    TestScheduler m_scheduler;
    TempDir m_dir;
    FakeService m_service{m_scheduler.fakeClock()};
    InMemoryTokenStorage m_storage;
    FixedRandomness m_randomness{0.5};
    protocol::CurlHttpClient m_http;
    protocol::ApiTimeLimits m_limits;
    std::unique_ptr<db::MivorDatabase> m_database;
    std::unique_ptr<protocol::ApiClient> m_api;
    std::unique_ptr<app::DictUseCases> m_dict;
    std::unique_ptr<app::DictCacheUseCases> m_dictCache;
    std::unique_ptr<app::PracticeGenerateTaskUseCases> m_generator;
    std::unique_ptr<app::PracticeEvaluateAnswerUseCases> m_evaluator;

    mutable std::mutex m_mutex;  // guards the two lists below
    std::vector<core::LogRecord> m_records;
    std::vector<std::string> m_fatalTexts;
    core::ScopedLogRecordHook m_hook;
    // Last, so it goes first: its thread uses everything above.
    std::unique_ptr<core::async::WorkerLoop> m_loop;
};

template <class Make>
auto DictServiceFixture::start(Make make) {
    using Awaitable = std::invoke_result_t<Make&>;
    using T = typename Awaitable::value_type;
    auto promise = std::make_shared<std::promise<T>>();
    auto outcome = promise->get_future();
    auto body = [promise, make = std::move(make)]() mutable -> asio::awaitable<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await make();
                promise->set_value();
            } else {
                promise->set_value(co_await make());
            }
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    };
    const asio::any_io_executor executor = m_loop->executor();
    asio::post(executor, [executor, body = std::move(body)]() mutable {
        core::async::spawnGuarded(executor, std::move(body));
    });
    return outcome;
}

}  // namespace mivor::test
