#pragma once

// The plain results of the service client's login and health operations.

#include <optional>
#include <string>

namespace mivor::protocol {

// The token endpoint's answer. Without a refresh token the stored one stays.
struct TokenResponse {
    std::string accessToken;
    std::optional<std::string> refreshToken;

    friend bool operator==(const TokenResponse&, const TokenResponse&) = default;
};

struct RequestMagicCodeResponse {
    std::string sessionId;

    friend bool operator==(const RequestMagicCodeResponse&,
                           const RequestMagicCodeResponse&) = default;
};

struct VerifyMagicCodeResponse {
    // The authorization code for the token exchange.
    std::string code;

    friend bool operator==(const VerifyMagicCodeResponse&,
                           const VerifyMagicCodeResponse&) = default;
};

enum class HealthStatusType { healthy, deviceOffline, serverTimedOut, unauthorized, error };

// "HealthStatusType." + the name: "HealthStatusType.deviceOffline".
std::string toString(HealthStatusType type);

struct HealthStatusResponse {
    HealthStatusType healthStatus = HealthStatusType::healthy;
    std::optional<int> statusCode;
    std::optional<std::string> message;

    friend bool operator==(const HealthStatusResponse&, const HealthStatusResponse&) = default;
};

// "HealthStatusResponse(healthStatus: <type>)" when neither the code nor the
// message is present, otherwise "HealthStatusResponse(healthStatus: <type>,
// statusCode: <code>, message: <message>)" with "null" for an absent one.
std::string toString(const HealthStatusResponse& response);

}  // namespace mivor::protocol
