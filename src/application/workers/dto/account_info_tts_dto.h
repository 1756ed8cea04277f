#pragma once

// Worker messages for the user's account on the service, the permissions
// the service grants, and text-to-speech playback. A response's payload
// defaults are what its error response carries.

#include "application/workers/dto/base_dto.h"
#include "application/workers/dto/worker_catalogue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

struct AccountDeleteRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct AccountDeleteResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct AccountPurgeSyncDataRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct AccountPurgeSyncDataResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct InfoFetchRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct InfoFetchResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
};

struct InfoGetRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
};

struct InfoGetResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // The permissions known now, such as "llm".
    std::vector<std::string> permissions{};
};

struct TtsPlayRequest {
    std::string requestId = newRequestId();
    std::int64_t timeoutMs = kDefaultTimeoutMs;
    // The text to speak.
    std::string text{};
    // Its language.
    std::string languageCode{};
};

struct TtsPlayResponse {
    std::string requestId{};
    bool success = false;
    std::optional<std::string> error{};
    // The cached MP3 file. Required on success.
    std::optional<std::string> filePath{};
    // Present when the audio was just fetched, absent when it came from the
    // cache.
    std::optional<std::vector<std::uint8_t>> audioBytes{};
};

}  // namespace mivor::app
