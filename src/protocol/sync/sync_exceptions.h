#pragma once

// The failures a synchronisation run raises. The worker's synchronisation loop
// matches on these kinds and shows their text forms.

#include "core/errors.h"

#include <optional>
#include <string>

namespace mivor::protocol {

// Base of the run's own failures; never raised itself.
class SyncException : public core::Error {
protected:
    SyncException(std::string text, std::string message);
};

// "SyncNotAuthorizedException: " + message.
class SyncNotAuthorizedException : public SyncException {
public:
    explicit SyncNotAuthorizedException(std::string message);
};

// "HealthCheckFailedException: " + message [+ " (status code: " + code + ")"].
class HealthCheckFailedException : public SyncException {
public:
    HealthCheckFailedException(std::string message, std::optional<int> statusCode);
    const std::optional<int>& statusCode() const noexcept { return m_statusCode; }

private:
    std::optional<int> m_statusCode;
};

// "SyncLockFailedException: " + message [+ " (caused by: " + cause + ")"];
// the cause is kept as its text form.
class SyncLockFailedException : public SyncException {
public:
    explicit SyncLockFailedException(std::string message, std::optional<std::string> causeText = std::nullopt);
    const std::optional<std::string>& causeText() const noexcept { return m_causeText; }

private:
    std::optional<std::string> m_causeText;
};

// "SyncFlowFailedException: " + message.
class SyncFlowFailedException : public SyncException {
public:
    explicit SyncFlowFailedException(std::string message);
};

// "ServerTimeoutException: " + message; not a SyncException.
class ServerTimeoutException : public core::Error {
public:
    explicit ServerTimeoutException(std::string message);
};

}  // namespace mivor::protocol
