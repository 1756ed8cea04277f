/*
 * Builds the texts of the HTTP exceptions: each Error gets a text prefixed with its class name
 * plus the bare message, and the too-large failure goes through the transport constructor, so its
 * text carries the transport prefix.
 */
#include "protocol/http_errors.h"

#include <utility>

namespace mivor::protocol {
namespace {

std::string timeoutMessage(const std::string& url, std::chrono::milliseconds timeLimit) {
    // The limit goes to the formatter in microseconds: 10'000 ms becomes 10'000'000.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeLimit).count();
    return "Request to " + url + " timed out (timeout: " + core::formatClockDuration(micros) + ")";
}

// "64 MiB", "16 KiB" or "1000 bytes": the largest unit that divides it.
std::string sizeText(std::size_t bytes) {
    constexpr std::size_t kKiB = 1024;
    // The nonzero test keeps 0, which every unit divides, from reading "0 MiB"; 1536 divides by
    // neither unit and stays "1536 bytes".
    if (bytes != 0 && bytes % (kKiB * kKiB) == 0) {
        return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
    }
    if (bytes != 0 && bytes % kKiB == 0) {
        return std::to_string(bytes / kKiB) + " KiB";
    }
    return std::to_string(bytes) + " bytes";
}

}  // namespace

// url is read twice before m_url moves from it, which holds because the base is built before any
// member.
HttpTimeoutException::HttpTimeoutException(std::string url, std::chrono::milliseconds timeLimit)
    : Error("HttpTimeoutException: " + timeoutMessage(url, timeLimit),
            timeoutMessage(url, timeLimit)),
      m_url(std::move(url)),
      m_timeLimit(timeLimit) {}

HttpTransportException::HttpTransportException(std::string cause, std::string url)
    : Error("HttpTransportException: " + cause + " (" + url + ")", cause + " (" + url + ")"),
      m_cause(std::move(cause)),
      m_url(std::move(url)) {}

HttpBodyTooLargeException::HttpBodyTooLargeException(std::size_t limitBytes, std::string url)
    : HttpTransportException("Response body exceeds " + sizeText(limitBytes), std::move(url)),
      m_limitBytes(limitBytes) {}

HttpRequestFailedException::HttpRequestFailedException(std::string cause, const std::string& url)
    : PlainException("Request failed: " + cause + " (" + url + ")") {}

}  // namespace mivor::protocol
