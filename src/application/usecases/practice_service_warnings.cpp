/*
 * Turns a captured practice-service failure into one warning line. It rethrows the exception_ptr
 * so that it can select by type. HTTP 403, 429 and 504 get fixed texts, other statuses get the
 * code plus the body, and any core::Error becomes a network warning.
 */
#include "application/usecases/practice_service_warnings.h"

#include "core/errors.h"
#include "protocol/api_errors.h"

#include <string>

namespace mivor::app {

void warnPracticeServiceFailure(core::AppLogger& logger, std::string_view subject,
                                const std::exception_ptr& failure) noexcept {
    const std::string prefix(subject);
    try {
        std::rethrow_exception(failure);
    } catch (const protocol::ApiHttpException& http) {
        switch (http.statusCode()) {
            case 403:
                logger.warning(prefix + " forbidden: llm permission denied");
                break;
            case 429:
                logger.warning(prefix + " rate-limited");
                break;
            case 504:
                logger.warning(prefix + " timed out on server");
                break;
            default:
                // Example: status 500 with body "oops" under subject "AI task generation" logs "AI
                // task generation server error: 500 oops".
                logger.warning(prefix + " server error: " + std::to_string(http.statusCode()) +
                               " " + http.body());
                break;
        }
    } catch (const core::Error& error) {
        logger.warning(prefix + " network error: " + error.what());
    } catch (...) {
        // Not a failure of the call itself: it goes on without a warning.
    }
}

}  // namespace mivor::app
