/*
 * Builds request ids from the system clock and enforces the shared response rule that a success
 * carries no error text.
 */
#include "application/workers/dto/base_dto.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/uuid.h"

namespace mivor::app {

std::string newRequestId() {
    return core::uuidV7(core::systemClock());
}

void checkResponseBase(bool success, const std::optional<std::string>& error) {
    if (success && error.has_value()) {
        throw core::ArgumentError("Cannot have success=true with an error message");
    }
}

}  // namespace mivor::app
