#pragma once

// The failures of the service client that callers tell apart by kind: the
// login was refused or lost, the service did not answer in time, a practice
// call was answered with an error status, a speech fetch failed, and a
// one-time login code was rejected. Each carries the text the worker reports.

#include "core/errors.h"

#include <chrono>
#include <string>

namespace mivor::protocol {

// No usable token could be had, or the service refused the one sent.
// Text: "AuthException: <message>".
class AuthException : public core::Error {
public:
    explicit AuthException(std::string message);
};

// An exchange with the service did not finish within its time limit.
// Text: "ApiTimeoutException: <message> (timeout: 0:00:10.000000)".
class ApiTimeoutException : public core::Error {
public:
    ApiTimeoutException(std::string message, std::chrono::microseconds timeout);

    std::chrono::microseconds timeout() const noexcept { return m_timeout; }

private:
    std::chrono::microseconds m_timeout;
};

// A practice endpoint answered with a status other than 200.
// Text: "ApiHttpException: <status> <body>".
class ApiHttpException : public core::Error {
public:
    ApiHttpException(int statusCode, std::string body);

    int statusCode() const noexcept { return m_statusCode; }
    const std::string& body() const noexcept { return m_body; }

private:
    int m_statusCode;
    std::string m_body;
};

// Fetching speech audio failed. Text: "TtsFetchException: <message>".
class TtsFetchException : public core::Error {
public:
    explicit TtsFetchException(std::string message);
};

// The service rejected a one-time login code; another code may be tried in
// the same login. Text: "InvalidMagicCodeException"; its message is empty.
class InvalidMagicCodeException : public core::Error {
public:
    InvalidMagicCodeException();
};

}  // namespace mivor::protocol
