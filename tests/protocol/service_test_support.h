#pragma once

// Shared pieces of the service-client tests: settings rows held in memory,
// and a fixture that runs an ApiClient on a real worker loop over libcurl
// against the local fake service (whose answers come from other threads, so
// virtual time cannot serve), with the fake and the client on one FakeClock.

#include "core/async/kernel.h"
#include "core/async/scheduler.h"
#include "core/async/spawn_guarded.h"
#include "core/async/worker_loop.h"
#include "core/config.h"
#include "protocol/api_client.h"
#include "protocol/curl_http_client_io.h"
#include "support/fake_clock.h"
#include "support/fake_service/fake_service.h"
#include "support/fixed_randomness.h"
#include "support/in_memory_token_storage.h"
#include "support/patience.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace mivor::test {

// The settings rows getConfig reads, by key ("apiBaseUrl").
class MapSettings final : public core::SettingsSource {
public:
    void set(const std::string& key, std::string value) {
        const std::lock_guard lock(m_mutex);
        m_rows[key] = std::move(value);
    }

    std::map<std::string, std::string> getAllSettings() override {
        const std::lock_guard lock(m_mutex);
        return m_rows;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_rows;
};

class LiveServiceTest : public testing::Test {
protected:
    // 2025-05-03 12:00:00 UTC, in whole seconds.
    static constexpr std::int64_t kStartSeconds = 1'746'273'600;

    LiveServiceTest() { m_settings.set("apiBaseUrl", m_service.baseUrl()); }

    ~LiveServiceTest() override {
        m_loop.reset();
        EXPECT_THAT(fatalTexts(), testing::IsEmpty());
    }

    std::int64_t nowSeconds() const { return m_clock.now() / 1'000'000; }

    // The client, made on first use with the limits of the last useLimits().
    protocol::ApiClient& api() {
        if (!m_api) {
            m_api = std::make_unique<protocol::ApiClient>(m_storage, m_http, m_settings, m_clock,
                                                          m_randomness, m_limits);
        }
        return *m_api;
    }

    // Call before api() is first used.
    void useLimits(protocol::ApiTimeLimits limits) { m_limits = limits; }

    void storeTokens(const IssuedTokens& tokens) {
        m_storage.setTokens(tokens.accessToken, tokens.refreshToken);
    }

    // Starts `make()` as a coroutine on the worker loop; the future holds its
    // outcome.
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

    template <class T>
    static T outcomeOf(std::future<T>& pending) {
        if (pending.wait_for(kPatience) != std::future_status::ready) {
            throw std::runtime_error("no outcome within " + std::to_string(kPatience.count()) +
                                     " s");
        }
        return pending.get();
    }

    // Runs `make()` on the worker loop to its end.
    template <class Make>
    auto run(Make make) {
        auto pending = start(std::move(make));
        return outcomeOf(pending);
    }

    // The text of the failure of type E that `make()` ends with; another
    // outcome fails the test.
    template <class E, class Make>
    std::string failureOf(Make make) {
        try {
            run(std::move(make));
            ADD_FAILURE() << "no failure";
        } catch (const E& failure) {
            return failure.what();
        } catch (const std::exception& other) {
            ADD_FAILURE() << "another failure: " << other.what();
        }
        return {};
    }

    std::vector<std::string> fatalTexts() {
        const std::lock_guard lock(m_fatalMutex);
        return m_fatalTexts;
    }

    FakeClock m_clock{kStartSeconds * 1'000'000};
    FakeService m_service{m_clock};
    MapSettings m_settings;
    InMemoryTokenStorage m_storage;
    FixedRandomness m_randomness{0.5};
    protocol::CurlHttpClient m_http;
    protocol::ApiTimeLimits m_limits;
    std::unique_ptr<protocol::ApiClient> m_api;
    core::async::SystemScheduler m_scheduler;
    std::mutex m_fatalMutex;
    std::vector<std::string> m_fatalTexts;
    // Last, so it goes first: its coroutines use everything above.
    std::unique_ptr<core::async::WorkerLoop> m_loop =
        std::make_unique<core::async::WorkerLoop>(m_scheduler, [this](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                const std::lock_guard lock(m_fatalMutex);
                m_fatalTexts.emplace_back(error.what());
            }
        });
};

}  // namespace mivor::test
