#include "protocol/http_errors.h"

#include <utility>

namespace mivor::protocol {
namespace {

std::string timeoutMessage(const std::string& url, std::chrono::milliseconds timeLimit) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeLimit).count();
    return "Request to " + url + " timed out (timeout: " + core::formatClockDuration(micros) + ")";
}

}  // namespace

HttpTimeoutException::HttpTimeoutException(std::string url, std::chrono::milliseconds timeLimit)
    : Error("HttpTimeoutException: " + timeoutMessage(url, timeLimit),
            timeoutMessage(url, timeLimit)),
      m_url(std::move(url)),
      m_timeLimit(timeLimit) {}

HttpTransportException::HttpTransportException(std::string cause, std::string url)
    : Error("HttpTransportException: " + cause + " (" + url + ")", cause + " (" + url + ")"),
      m_cause(std::move(cause)),
      m_url(std::move(url)) {}

HttpRequestFailedException::HttpRequestFailedException(std::string cause, const std::string& url)
    : PlainException("Request failed: " + cause + " (" + url + ")") {}

}  // namespace mivor::protocol
