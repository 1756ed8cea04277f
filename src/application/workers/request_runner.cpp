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

RequestRunner::RequestRunner(asio::any_io_executor executor, ResponseSender sender)
    : m_executor(std::move(executor)), m_sender(std::move(sender)) {}

}  // namespace mivor::app
