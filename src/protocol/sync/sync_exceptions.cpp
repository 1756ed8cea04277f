/*
 * Builds each synchronisation failure's text form as the class name, then the message, then an
 * optional detail suffix. The bare message is handed to core::Error separately from that text.
 */
#include "protocol/sync/sync_exceptions.h"

#include <utility>

namespace mivor::protocol {

SyncException::SyncException(std::string text, std::string message)
    : core::Error(std::move(text), std::move(message)) {}

SyncNotAuthorizedException::SyncNotAuthorizedException(std::string message)
    : SyncException("SyncNotAuthorizedException: " + message, message) {}

// For example, message "down" with code 503 gives "HealthCheckFailedException: down (status code:
// 503)"; a missing code adds nothing.
HealthCheckFailedException::HealthCheckFailedException(std::string message, std::optional<int> statusCode)
    : SyncException("HealthCheckFailedException: " + message +
                        (statusCode ? " (status code: " + std::to_string(*statusCode) + ")" : std::string()),
                    message),
      m_statusCode(statusCode) {}

// The base is built before m_causeText, so the text reads causeText before it is moved from.
SyncLockFailedException::SyncLockFailedException(std::string message, std::optional<std::string> causeText)
    : SyncException("SyncLockFailedException: " + message +
                        (causeText ? " (caused by: " + *causeText + ")" : std::string()),
                    message),
      m_causeText(std::move(causeText)) {}

SyncFlowFailedException::SyncFlowFailedException(std::string message)
    : SyncException("SyncFlowFailedException: " + message, message) {}

// Derives from core::Error directly, so a catch of SyncException does not take it.
ServerTimeoutException::ServerTimeoutException(std::string message)
    : core::Error("ServerTimeoutException: " + message, message) {}

}  // namespace mivor::protocol
