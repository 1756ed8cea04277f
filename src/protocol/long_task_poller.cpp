// The long-task run without the caller's parsing: start call, reading of the
// task record, and the poll loop. The pause before poll n + 1 is
// 100 ms · 2^n spread by up to ±20 %; the budget is checked only before each
// poll, so a pause is never cut short and a run may end well after its budget.
// Every failure ends as a LongTaskFailure; the ones a user cannot act on are
// logged at the severe level on the "api_client" logger.

#include "protocol/long_task_poller.h"

#include "core/async/kernel.h"
#include "core/async/scheduler.h"
#include "core/async/sleep.h"
#include "protocol/api_client_log.h"
#include "protocol/form_encoding.h"
#include "protocol/http_errors.h"
#include "protocol/messages/json_reader.h"

#include <asio/this_coro.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

namespace mivor::protocol::detail {

const char* const kUnexpectedErrorText = "An unexpected error occurred. Please try again.";

namespace {

using long_task::v1::Task;
using long_task::v1::TaskStatus;

constexpr std::chrono::microseconds kFirstPause{100'000};
constexpr double kGrowthFactor = 2.0;
constexpr double kSpread = 0.2;
constexpr std::int64_t kShortestPauseMicros = 1'000;

class PollerRandomness final : public core::Randomness {
public:
    PollerRandomness() : m_engine(seed()) {}

    double nextDouble() override {
        const std::lock_guard lock(m_mutex);
        return core::unitIntervalFromBits(m_engine());
    }

private:
    static std::uint64_t seed() {
        try {
            std::random_device device;
            return (static_cast<std::uint64_t>(device()) << 32) ^ device();
        } catch (const std::exception&) {
            return 0x9E3779B97F4A7C15ULL;
        }
    }

    std::mutex m_mutex;
    std::mt19937_64 m_engine;
};

// The severe record for failures a user cannot act on: the text, a line
// break, and the stack trace (which this compiler cannot produce: empty).
void logSevere(const std::string& text) noexcept {
    logApiClient(core::LogLevel::severe, text + "\n");
}

// What a failure of fetch() ends the run with.
LongTaskFailure failureOfRaised(std::exception_ptr raised, const char* method,
                                const std::string& path) {
    try {
        std::rethrow_exception(raised);
    } catch (const ApiTimeoutException& timeout) {
        return LongTaskFailure{timeout.what()};
    } catch (const HttpTransportException& transport) {
        return LongTaskFailure{transport.what()};
    } catch (const std::exception& failure) {
        logSevere("Unexpected exception during " + std::string(method) + " " + path + ": " +
                  failure.what());
        return LongTaskFailure{failure.what()};
    } catch (...) {
        logSevere("Unexpected exception during " + std::string(method) + " " + path +
                  ": unknown failure");
        return LongTaskFailure{"Unknown failure"};
    }
}

// The body text for a failure message; a body that cannot be decoded is
// described by its decoding failure rather than thrown on.
std::string bodyTextOf(const HttpResponse& response) {
    try {
        return response.bodyText();
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

// The task record of a 200 or 202 answer with the member order of its maps,
// or the failure the run ends with.
std::variant<SucceededTask, LongTaskFailure> taskOf(const HttpResponse& response,
                                                    const std::string& path) {
    try {
        SucceededTask read;
        read.task = proto::readJson<Task>(response.bodyText(), &read.mapKeyOrder);
        return read;
    } catch (const std::exception& failure) {
        logSevere("Failed to parse task response from " + path + ": " + failure.what());
    }
    return LongTaskFailure{kUnexpectedErrorText};
}

// The run's end for a finished task; absent while the task still runs.
std::optional<FinishedTask> endOf(SucceededTask read, bool polled) {
    const Task& task = read.task;
    switch (task.status()) {
        case long_task::v1::TASK_STATUS_SUCCESS:
            return FinishedTask(std::move(read));
        case long_task::v1::TASK_STATUS_FAILED:
            return FinishedTask(LongTaskFailure{task.has_error_message()
                                                    ? task.error_message()
                                                    : std::string("TASK_STATUS_FAILED")});
        case long_task::v1::TASK_STATUS_CANCELED:
            // A start answer that says cancelled is polled once all the same;
            // the poll's answer decides.
            if (polled) {
                return FinishedTask(LongTaskFailure{"TASK_STATUS_CANCELED"});
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// Before poll n + 1: 100 ms · 2^n, spread by v · 20 % with v = 2u − 1, at
// least 1 ms, in whole microseconds.
std::chrono::microseconds pauseAfterPoll(int n, core::Randomness& randomness) {
    const double base = static_cast<double>(kFirstPause.count()) * std::pow(kGrowthFactor, n);
    const double v = 2.0 * randomness.nextDouble() - 1.0;
    double pause = base + v * kSpread * base;
    pause = std::max(pause, static_cast<double>(kShortestPauseMicros));
    // Far beyond any budget; keeps the conversion defined.
    constexpr double kLongest = 1e18;
    pause = std::min(pause, kLongest);
    return std::chrono::microseconds(static_cast<std::int64_t>(pause));
}

std::string wholeSeconds(std::chrono::microseconds budget) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(budget).count());
}

}  // namespace

std::shared_ptr<core::Randomness> makePollerRandomness() {
    return std::make_shared<PollerRandomness>();
}

void logParseSuccessFailure(const std::string& path, const std::string& failure) noexcept {
    logSevere("parseSuccess threw for " + path + ": " + failure);
}

asio::awaitable<FinishedTask> runLongTask(ApiClient& api, std::string path,
                                          std::chrono::microseconds budget, std::string body,
                                          std::shared_ptr<core::Randomness> randomness) {
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    const core::Clock& clock = core::async::schedulerOf(executor).clock();

    std::optional<HttpResponse> started;
    std::exception_ptr raised;
    try {
        started = co_await api.fetch(path, HttpMethod::Post, std::move(body));
    } catch (...) {
        raised = std::current_exception();
    }
    if (raised) {
        co_return failureOfRaised(raised, "POST", path);
    }
    if (started->statusCode != 200 && started->statusCode != 202) {
        co_return LongTaskFailure{"HTTP " + std::to_string(started->statusCode) + ": " +
                                  bodyTextOf(*started)};
    }
    std::variant<SucceededTask, LongTaskFailure> read = taskOf(*started, path);
    if (auto* failure = std::get_if<LongTaskFailure>(&read)) {
        co_return std::move(*failure);
    }
    const Task task = std::get<SucceededTask>(read).task;
    if (std::optional<FinishedTask> end = endOf(std::get<SucceededTask>(std::move(read)), false)) {
        co_return std::move(*end);
    }

    const std::string pollPath = path + "?task_id=" + formEncode(task.task_id());
    const core::UtcMicros pollingStart = clock.now();
    co_await core::async::sleepFor(kFirstPause);
    for (int n = 1;; ++n) {
        if (clock.now() - pollingStart >= budget.count()) {
            co_return LongTaskFailure{"Polling timed out after " + wholeSeconds(budget) + " s"};
        }
        std::optional<HttpResponse> polled;
        try {
            polled = co_await api.fetch(pollPath, HttpMethod::Get);
        } catch (...) {
            raised = std::current_exception();
        }
        if (raised) {
            co_return failureOfRaised(raised, "GET", path);
        }
        if (polled->statusCode == 404) {
            co_return LongTaskFailure{"Task expired. Please try again."};
        }
        if (polled->statusCode != 200 && polled->statusCode != 202) {
            co_return LongTaskFailure{"HTTP " + std::to_string(polled->statusCode) + ": " +
                                      bodyTextOf(*polled)};
        }
        read = taskOf(*polled, path);
        if (auto* failure = std::get_if<LongTaskFailure>(&read)) {
            co_return std::move(*failure);
        }
        if (std::optional<FinishedTask> end =
                endOf(std::get<SucceededTask>(std::move(read)), true)) {
            co_return std::move(*end);
        }
        co_await core::async::sleepFor(pauseAfterPoll(n, *randomness));
    }
}

}  // namespace mivor::protocol::detail
