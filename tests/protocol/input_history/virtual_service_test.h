#pragma once

// A fixture that runs service-client code on a worker loop of its own thread
// under virtual time (TestScheduler), against the local fake service, which
// reads the same virtual clock. The loop fires the earliest timer whenever it
// is idle, so a debounce or sleep ends as soon as nothing else can happen,
// while HTTP answers still arrive from curl's thread in real time.
//
// Because an idle loop fires pending timers at once, a sequence that depends
// on a timer still being pending must run inside one coroutine (run()).

#include "core/app_logger.h"
#include "core/async/spawn_guarded.h"
#include "core/async/worker_loop.h"
#include "database/database_connection.h"
#include "database/mivor_database.h"
#include "protocol/api_client.h"
#include "protocol/curl_http_client_io.h"
#include "protocol/service_test_support.h"
#include "support/fake_service/fake_service.h"
#include "support/fixed_randomness.h"
#include "support/in_memory_token_storage.h"
#include "support/patience.h"
#include "support/temp_dir.h"
#include "support/test_scheduler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace mivor::test {

// Collects the warning and severe lines of one logger, from any thread.
class WarningCapture {
public:
    explicit WarningCapture(std::string loggerName)
        : m_loggerName(std::move(loggerName)), m_hook([this](const core::LogRecord& record) {
              if (record.loggerName == m_loggerName && record.level >= core::LogLevel::warning) {
                  const std::lock_guard lock(m_mutex);
                  m_lines.push_back(record.message);
              }
          }) {}

    std::vector<std::string> lines() const {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    std::string m_loggerName;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    core::ScopedLogRecordHook m_hook;
};

class VirtualServiceTest : public testing::Test {
protected:
    VirtualServiceTest() { m_settings.set("apiBaseUrl", m_service.baseUrl()); }

    ~VirtualServiceTest() override {
        m_loop.reset();
        EXPECT_THAT(fatalTexts(), testing::IsEmpty());
    }

    const core::Clock& clock() { return m_scheduler.clock(); }

    protocol::ApiClient& api() { return m_api; }

    void storeTokens(const IssuedTokens& tokens) {
        m_storage.setTokens(tokens.accessToken, tokens.refreshToken);
    }

    // A database file in the test's directory; open it from the loop
    // (onLoop), which must own the connection.
    std::unique_ptr<db::MivorDatabase> openDatabase(const std::string& name) {
        return std::make_unique<db::MivorDatabase>(
            db::openMivorDatabaseConnection((m_dir.path() / name).string()), clock());
    }

    // The worker's "backend" logger; call on the loop.
    static core::AppLogger& backendLogger() { return core::AppLogger::instance("backend"); }

    // Starts `make()` as a coroutine on the loop; the future holds its outcome.
    template <class Make>
    auto start(Make make) {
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

    // Runs `make()` on the loop to its end and yields its outcome.
    template <class Make>
    auto run(Make make) {
        auto pending = start(std::move(make));
        if (pending.wait_for(kPatience) != std::future_status::ready) {
            throw std::runtime_error("no outcome within " + std::to_string(kPatience.count()) +
                                     " s");
        }
        return pending.get();
    }

    // Runs `body` on the loop thread.
    void onLoop(std::function<void()> body) {
        run([body = std::move(body)]() -> asio::awaitable<void> {
            body();
            co_return;
        });
    }

    // Waits (real time, for answers of the fake on curl's thread) until the
    // condition holds; false after 20 s.
    static bool eventually(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::vector<std::string> fatalTexts() {
        const std::lock_guard lock(m_fatalMutex);
        return m_fatalTexts;
    }

    TempDir m_dir;
    TestScheduler m_scheduler;
    FakeService m_service{m_scheduler.clock()};
    MapSettings m_settings;
    InMemoryTokenStorage m_storage;
    FixedRandomness m_randomness{0.5};
    protocol::CurlHttpClient m_http;
    protocol::ApiClient m_api{m_storage, m_http, m_settings, m_scheduler.clock(), m_randomness};
    std::mutex m_fatalMutex;
    std::vector<std::string> m_fatalTexts;
    // Last, so it goes first: its coroutines use everything above.
    std::unique_ptr<core::async::WorkerLoop> m_loop = std::make_unique<core::async::WorkerLoop>(
        m_scheduler, [this](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                const std::lock_guard lock(m_fatalMutex);
                m_fatalTexts.emplace_back(error.what());
            }
        });
};

}  // namespace mivor::test
