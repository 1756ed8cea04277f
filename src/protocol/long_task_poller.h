#pragma once

// Runs one long task of the service (a dictionary lookup or search): a start
// call, then polls of the same path with growing, randomly spread pauses
// within a total budget, until the task has finished. Every outcome is a
// value; nothing is thrown.

#include "core/randomness.h"
#include "protocol/api_client.h"
#include "protocol/messages/map_key_order.h"

#include "protocol/messages/long_task.pb.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace mivor::protocol {

template <class T>
struct LongTaskSuccess {
    T value;
};

// Text meant for the user.
struct LongTaskFailure {
    std::string message;
};

template <class T>
using LongTaskResult = std::variant<LongTaskSuccess<T>, LongTaskFailure>;

namespace detail {

// A task that ended in TASK_STATUS_SUCCESS, with the JSON member order of
// the maps of its record (paths relative to the Task).
struct SucceededTask {
    long_task::v1::Task task;
    proto::MapKeyOrder mapKeyOrder;
};

// A succeeded task, or the failure the run ends with.
using FinishedTask = std::variant<SucceededTask, LongTaskFailure>;

// Everything of a run but the caller's parsing. Never throws. Pauses on the
// kernel's scheduler of the calling coroutine's loop and measures the budget
// by its clock.
asio::awaitable<FinishedTask> runLongTask(ApiClient& api, std::string path,
                                          std::chrono::microseconds budget, std::string body,
                                          std::shared_ptr<core::Randomness> randomness);

// A source of pseudo-random numbers of its own, seeded from the system's
// random source (a fixed seed when that fails; the spread needs no secrecy).
std::shared_ptr<core::Randomness> makePollerRandomness();

// "An unexpected error occurred. Please try again."
extern const char* const kUnexpectedErrorText;

void logParseSuccessFailure(const std::string& path, const std::string& failure) noexcept;

}  // namespace detail

template <class T>
class LongTaskPoller {
public:
    // Builds a value from a task that finished with TASK_STATUS_SUCCESS. A
    // failure it throws is logged and reported as an unexpected error.
    using ParseSuccess = std::function<T(const long_task::v1::Task&)>;
    // The same, also given the JSON member order of the task record's maps
    // (protobuf's maps keep none), with paths relative to the Task:
    // order.keys("lookupResponse.articles").
    using OrderedParseSuccess =
        std::function<T(const long_task::v1::Task&, const proto::MapKeyOrder&)>;

    // Nothing is sent yet. `path` is both the start call's (POST with
    // `requestBody`, proto3 JSON) and the polls' (GET with "?task_id=").
    // The polls stop once `budget` has passed since the start call answered,
    // checked before each poll. `randomness` spreads the pauses; by default
    // the poller makes a source of its own.
    LongTaskPoller(ApiClient& api, std::string path, std::chrono::microseconds budget,
                   ParseSuccess parseSuccess, std::string requestBody,
                   std::shared_ptr<core::Randomness> randomness = nullptr)
        : m_api(api),
          m_path(std::move(path)),
          m_budget(budget),
          m_parseSuccess(withoutOrder(std::move(parseSuccess))),
          m_requestBody(std::move(requestBody)),
          m_randomness(randomness ? std::move(randomness) : detail::makePollerRandomness()) {}

    // As above, for a parse that needs the order of the maps it reads.
    LongTaskPoller(ApiClient& api, std::string path, std::chrono::microseconds budget,
                   OrderedParseSuccess parseSuccess, std::string requestBody,
                   std::shared_ptr<core::Randomness> randomness = nullptr)
        : m_api(api),
          m_path(std::move(path)),
          m_budget(budget),
          m_parseSuccess(std::move(parseSuccess)),
          m_requestBody(std::move(requestBody)),
          m_randomness(randomness ? std::move(randomness) : detail::makePollerRandomness()) {}

    // Runs the task once from start to end; never throws. The awaitable owns
    // copies of what it needs, so the poller may be gone before it ends; the
    // ApiClient must not be. Await on the worker's loop.
    asio::awaitable<LongTaskResult<T>> run() const {
        return runTask(m_api, m_path, m_budget, m_parseSuccess, m_requestBody, m_randomness);
    }

private:
    static OrderedParseSuccess withoutOrder(ParseSuccess parse) {
        return [parse = std::move(parse)](const long_task::v1::Task& task,
                                          const proto::MapKeyOrder&) { return parse(task); };
    }

    static asio::awaitable<LongTaskResult<T>> runTask(
        ApiClient& api, std::string path, std::chrono::microseconds budget,
        OrderedParseSuccess parseSuccess, std::string body,
        std::shared_ptr<core::Randomness> randomness) {
        detail::FinishedTask finished =
            co_await detail::runLongTask(api, path, budget, std::move(body), std::move(randomness));
        if (auto* failure = std::get_if<LongTaskFailure>(&finished)) {
            co_return LongTaskResult<T>(std::move(*failure));
        }
        try {
            const auto& succeeded = std::get<detail::SucceededTask>(finished);
            co_return LongTaskResult<T>(
                LongTaskSuccess<T>{parseSuccess(succeeded.task, succeeded.mapKeyOrder)});
        } catch (const std::exception& error) {
            detail::logParseSuccessFailure(path, error.what());
        } catch (...) {
            detail::logParseSuccessFailure(path, "unknown failure");
        }
        co_return LongTaskResult<T>(LongTaskFailure{detail::kUnexpectedErrorText});
    }

    ApiClient& m_api;
    std::string m_path;
    std::chrono::microseconds m_budget;
    OrderedParseSuccess m_parseSuccess;
    std::string m_requestBody;
    std::shared_ptr<core::Randomness> m_randomness;
};

}  // namespace mivor::protocol
