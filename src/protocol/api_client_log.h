#pragma once

#include "core/app_logger.h"

#include <string_view>

namespace mivor::protocol {

// The name of the service client's logger.
inline constexpr const char* kApiClientLoggerName = "api_client";

// Logs on this thread's "api_client" logger, creating it without a documents
// directory when the thread has none yet (the worker may have made it with
// one). Never throws. Never pass a token, a login code, an Authorization
// header or an authentication body.
void logApiClient(core::LogLevel level, std::string_view message) noexcept;

}  // namespace mivor::protocol
