/*
 * Renders the health results as text, naming each kind in full and showing an absent status code
 * or message as null.
 */
#include "protocol/api_records.h"

namespace mivor::protocol {

std::string toString(HealthStatusType type) {
    switch (type) {
        case HealthStatusType::healthy:
            return "HealthStatusType.healthy";
        case HealthStatusType::deviceOffline:
            return "HealthStatusType.deviceOffline";
        case HealthStatusType::serverTimedOut:
            return "HealthStatusType.serverTimedOut";
        case HealthStatusType::unauthorized:
            return "HealthStatusType.unauthorized";
        case HealthStatusType::error:
            return "HealthStatusType.error";
    }
    // Reached only for a value outside the five enumerators, for example a cast integer, which is
    // then shown as the error kind.
    return "HealthStatusType.error";
}

std::string toString(const HealthStatusResponse& response) {
    std::string text = "HealthStatusResponse(healthStatus: " + toString(response.healthStatus);
    // Both fields appear once either is set; a 503 without a message gives ", statusCode: 503,
    // message: null".
    if (response.statusCode || response.message) {
        text += ", statusCode: " +
                (response.statusCode ? std::to_string(*response.statusCode) : std::string("null"));
        text += ", message: " + response.message.value_or("null");
    }
    return text + ")";
}

}  // namespace mivor::protocol
