#pragma once

// The base of the request controllers that hold nothing but the worker
// client, and the request step they all share: send one request, await its
// response, throw when it failed. Each controller method turns one call into
// one such step and returns the payload.

#include "ui/common/backend_client_base.h"
#include "ui/controllers/controller_failures.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

namespace mivor::ui {

class Controller {
public:
    // `client` must outlive the controller.
    explicit Controller(BackendClientBase& client) : m_client(&client) {}
    virtual ~Controller() = default;

    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

protected:
    BackendClientBase* client() const noexcept { return m_client; }

private:
    BackendClientBase* m_client;
};

// Sends `request` through `client` within `limit` and returns the response
// when it succeeded. A failed response throws PlainException with its error
// text, after "<method> failed: " when `method` is given (a string literal).
// The client's own failures pass unchanged.
template <app::WorkerRequest Request>
QCoro::Task<app::ResponseOf<Request>> sendOrThrow(BackendClientBase* client, Request request,
                                                  std::optional<std::string_view> method = std::nullopt,
                                                  std::chrono::milliseconds limit = kDefaultSendLimit) {
    app::ResponseOf<Request> response = co_await client->send(std::move(request), limit);
    if (method) {
        requireSuccess(response.success, response.error, *method);
    } else {
        requireSuccess(response.success, response.error);
    }
    co_return response;
}

// The limit of a write whose outcome the user waits for: the request's own
// budget on the worker and a margin, so the answer that comes is the
// worker's. A shorter limit would give up on a write that a busy worker (one
// request at a time, each behind the slowest) still stores, and the screen
// would report as failed what took place.
template <app::WorkerRequest Request>
std::chrono::milliseconds workerAnswerLimit(const Request& request) {
    constexpr std::chrono::milliseconds kMargin{2000};
    return std::chrono::milliseconds(request.timeoutMs) + kMargin;
}

// sendOrThrow for a write whose outcome the user waits for: within
// workerAnswerLimit, so what comes is the worker's own answer, never the
// client's time-out on a write the worker may still store.
template <app::WorkerRequest Request>
QCoro::Task<app::ResponseOf<Request>> sendWriteOrThrow(BackendClientBase* client, Request request,
                                                       std::optional<std::string_view> method = std::nullopt) {
    const std::chrono::milliseconds limit = workerAnswerLimit(request);
    co_return co_await sendOrThrow(client, std::move(request), method, limit);
}

}  // namespace mivor::ui
