// The non-template half of the request runner: failure texts and the one
// place where a response becomes a FromWorker message, so handler files
// need not include every message definition.

#include "application/workers/request_runner.h"

#include "application/workers/dto/backend_dto.h"
#include "core/errors.h"

namespace mivor::app {

std::string responseErrorText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const core::TimeoutException& timeout) {
        return "timeout: " + timeout.message();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "unknown error";
    }
}

ResponseSender::ResponseSender(std::function<void(FromWorker)> sink) : m_sink(std::move(sink)) {}

#define MIVOR_WORKER_RESPONSE(Response)                  \
    void ResponseSender::send(Response response) const { \
        m_sink(FromWorker(std::move(response)));         \
    }
#include "application/workers/dto/worker_catalogue.def"

void ResponseSender::sendStarted(std::string requestId) const noexcept {
    try {
        m_sink(FromWorker(RequestStartedNotification{.requestId = std::move(requestId)}));
    } catch (...) {
        // A sink that fails here fails the response too, which the runner
        // reports; the notice itself changes nothing on the worker.
    }
}

RequestRunner::RequestRunner(asio::any_io_executor executor, ResponseSender sender)
    : m_executor(std::move(executor)), m_sender(std::move(sender)) {}

void RequestRunner::noteStarted(std::string requestId) const noexcept {
    m_sender.sendStarted(std::move(requestId));
}

}  // namespace mivor::app
