/*
 * Builds the two texts of each client failure from the given message, status, body or time limit:
 * one with the class name in front, and one without it.
 */
#include "protocol/api_errors.h"

#include <utility>

namespace mivor::protocol {
namespace {

// Appends the limit to the message, formatted from its microsecond count.
std::string timeoutMessage(const std::string& message, std::chrono::microseconds timeout) {
    return message + " (timeout: " + core::formatClockDuration(timeout.count()) + ")";
}

std::string statusAndBody(int statusCode, const std::string& body) {
    return std::to_string(statusCode) + " " + body;
}

}  // namespace

AuthException::AuthException(std::string message) : Error("AuthException: " + message, message) {}

ApiTimeoutException::ApiTimeoutException(std::string message, std::chrono::microseconds timeout)
    : Error("ApiTimeoutException: " + timeoutMessage(message, timeout), message),
      m_timeout(timeout) {}

// The base is built before the members, so body is still whole for both statusAndBody calls before
// m_body takes it; 404 with "missing" gives "ApiHttpException: 404 missing" and "404 missing".
ApiHttpException::ApiHttpException(int statusCode, std::string body)
    : Error("ApiHttpException: " + statusAndBody(statusCode, body),
            statusAndBody(statusCode, body)),
      m_statusCode(statusCode),
      m_body(std::move(body)) {}

TtsFetchException::TtsFetchException(std::string message)
    : Error("TtsFetchException: " + message, message) {}

InvalidMagicCodeException::InvalidMagicCodeException() : Error("InvalidMagicCodeException", "") {}

}  // namespace mivor::protocol
