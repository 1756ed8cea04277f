#pragma once

// The request runner: every request handler of the worker passes its
// request, an operation and two response builders here, and returns at once.
// At the operation's first step the runner tells the interface that the
// request's own work begins (RequestStartedNotification: until then the
// request only waited its turn, which the interface does not count against
// its limit), and the request's time budget starts there too. It sends
// exactly one response: the validated success response, or an error response
// whose text is "timeout: " + the message of a time-out (the budget's own or
// one raised inside the operation), or the text of any other failure,
// including a refused success response and a failed send.
//
// The operation owns the request: the message it came in dies when the
// dispatcher returns, and the operation may outlive both the handler and its
// budget (it is never cancelled; its late outcome is dropped).

#include "application/workers/dto/base_dto.h"
#include "application/workers/dto/worker_catalogue.h"
#include "core/async/spawn_guarded.h"
#include "core/async/with_budget.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace mivor::app {

// The text a failure becomes in an error response: "timeout: " followed by
// the message for a core::TimeoutException, what() for any other exception,
// "unknown error" for anything else. `failure` must not be null.
std::string responseErrorText(const std::exception_ptr& failure);

// Sends what the worker says about its requests (their responses and the
// notices that their work began), as it leaves the worker, into its sink.
// Copies share nothing but the sink's target. Worker loop thread only.
class ResponseSender {
public:
    explicit ResponseSender(std::function<void(FromWorker)> sink);

    // Throws what the sink throws.
#define MIVOR_WORKER_RESPONSE(Response) void send(Response response) const;
#include "application/workers/dto/worker_catalogue.def"

    // Sends RequestStartedNotification for `requestId`. Never throws: the
    // notice only keeps the interface waiting, and the response that follows
    // goes its own way whatever became of it.
    void sendStarted(std::string requestId) const noexcept;

private:
    std::function<void(FromWorker)> m_sink;
};

namespace detail {

// A builder that adds nothing to the response.
struct NoFill {};

template <typename Result>
struct OperationValue {
    using type = Result;
    static constexpr bool kAwaitable = false;
};

template <typename T, typename Executor>
struct OperationValue<asio::awaitable<T, Executor>> {
    using type = T;
    static constexpr bool kAwaitable = true;
};

template <typename Operation, typename Request>
using OperationResult = std::invoke_result_t<Operation&, const Request&>;

// Calls `fill` with the response, the operation's value when there is one,
// and the request when `fill` takes it as its last argument.
template <typename Fill, typename Response, typename Request, typename... Value>
void applyFill(Fill& fill, Response& response, const Request& request, Value&&... value) {
    if constexpr (std::is_same_v<Fill, NoFill>) {
        return;
    } else if constexpr (std::is_invocable_v<Fill&, Response&, Value..., const Request&>) {
        fill(response, std::forward<Value>(value)..., request);
    } else {
        fill(response, std::forward<Value>(value)...);
    }
}

}  // namespace detail

// Runs requests' operations on one executor (the worker's loop, which needs
// a kernel) and answers them through one sender. Copyable; a running request
// keeps what it needs, so the runner may go before the requests end.
class RequestRunner {
public:
    RequestRunner(asio::any_io_executor executor, ResponseSender sender);

    // Starts answering `request` and returns at once.
    //
    // `operation(const Request&)` returns asio::awaitable<T> or a plain T
    // (then it runs to its end when started). It starts at once when
    // run() is called on the loop's thread, as the dispatcher calls it
    // (else in a later handler), with the request's start notice sent right
    // before it; it runs under the request's `timeoutMs` (below 1: no
    // limit), counted from that start, and sees the runner's copy of the
    // request, which lives until the operation ends. A handler that hands
    // several requests over in one turn thus runs each one's synchronous
    // part before the next one starts.
    //
    // The success response starts as {requestId, success true};
    // `fillSuccess(response, value)` (no value for void, optionally the
    // request as last argument) adds the payload, or turns it into a
    // failure reported inside the value by setting `success` false and
    // `error`. It is then validated and sent.
    //
    // On any failure the response starts as {requestId, success false,
    // error text}; `fillError(response)` (optionally with the request) adds
    // what an error response must copy from the request. Payload defaults
    // come from the response type.
    //
    // A failure while building or sending the error response reaches the
    // loop's fatal hook. Worker loop thread only.
    template <WorkerRequest Request, typename Operation, typename FillSuccess = detail::NoFill,
              typename FillError = detail::NoFill>
    void run(Request request, Operation operation, FillSuccess fillSuccess = {},
             FillError fillError = {}) const;

    // Sends the start notice of `requestId`, for a handler that runs its
    // request's work itself, without run(), at that work's first step.
    // Never throws. Worker loop thread only.
    void noteStarted(std::string requestId) const noexcept;

private:
    asio::any_io_executor m_executor;
    ResponseSender m_sender;
};

template <WorkerRequest Request, typename Operation, typename FillSuccess, typename FillError>
void RequestRunner::run(Request request, Operation operation, FillSuccess fillSuccess,
                        FillError fillError) const {
    using Response = ResponseOf<Request>;
    using Outcome = detail::OperationValue<detail::OperationResult<Operation, Request>>;
    using T = typename Outcome::type;

    auto shared = std::make_shared<const Request>(std::move(request));
    // Owns the request and the operation until the operation ends, however
    // long after the response that ends. Its first step is the request's
    // start: withBudget's timer starts in the same handler.
    auto budgeted = [sender = m_sender, shared,
                     operation = std::move(operation)]() mutable -> asio::awaitable<T> {
        sender.sendStarted(shared->requestId);
        if constexpr (Outcome::kAwaitable) {
            co_return co_await operation(*shared);
        } else if constexpr (std::is_void_v<T>) {
            operation(*shared);
            co_return;
        } else {
            co_return operation(*shared);
        }
    };
    auto answer = [sender = m_sender, shared, budgeted = std::move(budgeted),
                   fillSuccess = std::move(fillSuccess),
                   fillError = std::move(fillError)]() mutable -> asio::awaitable<void> {
        const Request& current = *shared;
        std::string failure;
        try {
            Response response{.requestId = current.requestId, .success = true};
            if constexpr (std::is_void_v<T>) {
                co_await core::async::withBudget(std::move(budgeted), current.requestId,
                                                 current.timeoutMs);
                detail::applyFill(fillSuccess, response, current);
            } else {
                T value = co_await core::async::withBudget(std::move(budgeted), current.requestId,
                                                           current.timeoutMs);
                detail::applyFill(fillSuccess, response, current, std::move(value));
            }
            validate(response);
            sender.send(std::move(response));
            co_return;
        } catch (...) {
            failure = responseErrorText(std::current_exception());
        }
        Response response{
            .requestId = current.requestId, .success = false, .error = std::move(failure)};
        detail::applyFill(fillError, response, current);
        sender.send(std::move(response));
    };
    core::async::spawnGuarded(m_executor, std::move(answer));
}

}  // namespace mivor::app
