#include "protocol/api_client_log.h"

namespace mivor::protocol {

void logApiClient(core::LogLevel level, std::string_view message) noexcept {
    try {
        // Creates the logger on first use; an existing one made with other
        // parameters refuses, and is then reached by name.
        core::AppLogger::instance(kApiClientLoggerName);
    } catch (...) {
    }
    core::AppLogger::logNamed(kApiClientLoggerName, level, message);
}

}  // namespace mivor::protocol
