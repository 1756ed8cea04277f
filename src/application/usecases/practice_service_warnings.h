#pragma once

// The warning a failed practice service call leaves in the log, by kind of
// failure, before the failure goes on unchanged to the caller.

#include "core/app_logger.h"

#include <exception>
#include <string_view>

namespace mivor::app {

// Logs, for `subject` "AI task generation" or "AI answer evaluation":
// "<subject> forbidden: llm permission denied" (HTTP 403), "<subject>
// rate-limited" (429), "<subject> timed out on server" (504), "<subject>
// server error: <status> <body>" (any other status), or "<subject> network
// error: <text>" for any other failure of ours (time-out, network, login, an
// unreadable answer). A failure that is none of ours (a programming error)
// is not logged. Never throws.
void warnPracticeServiceFailure(core::AppLogger& logger, std::string_view subject,
                                const std::exception_ptr& failure) noexcept;

}  // namespace mivor::app
