#pragma once

// Spoken audio of a text for the speaker buttons: the path of an MP3 file
// from the audio cache, fetched from the service first when the cache does
// not hold it. Concurrent requests for the same language and normalised text
// share one fetch and its outcome.

#include "application/usecases/tts_audio_cache.h"
#include "core/async/shared_completion.h"
#include "protocol/api_client.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

// Exactly one of filePath and error is present.
struct TtsPlayOutput {
    std::optional<std::string> filePath;
    std::optional<std::string> error;
    // Never filled on this platform: the audio goes by file path.
    std::optional<std::vector<std::uint8_t>> audioBytes;

    friend bool operator==(const TtsPlayOutput&, const TtsPlayOutput&) = default;
};

// Loop thread only. The API client and cache must outlive it.
class TtsUseCases {
public:
    // Request key (language + ":" + normalised text) → the outcome of the
    // fetch on its way for it.
    using InFlightFetches = std::map<std::string, core::async::SharedCompletion<TtsPlayOutput>>;

    TtsUseCases(protocol::ApiClient& api, TtsAudioCache& cache, InFlightFetches inFlight = {});

    TtsUseCases(const TtsUseCases&) = delete;
    TtsUseCases& operator=(const TtsUseCases&) = delete;

    // The cached file of the normalised text, else the outcome of the one
    // fetch for it (started now unless one is on its way): the audio from
    // the service, stored in the cache. Never throws for service or file
    // failures: their text comes back in `error` (e.g. "TtsFetchException:
    // TTS request failed with status 500: <body>"; "Exception: Speech answer
    // has no audio" for an empty answer, which is not cached), and the next
    // call after a failure fetches again.
    asio::awaitable<TtsPlayOutput> play(std::string text, std::string language);

    // Fetches on their way now.
    std::size_t inFlightCount() const noexcept { return m_inFlight.size(); }

private:
    asio::awaitable<TtsPlayOutput> fetchAndCache(std::string normalizedText, std::string language);

    protocol::ApiClient& m_api;
    TtsAudioCache& m_cache;
    InFlightFetches m_inFlight;
};

}  // namespace mivor::app
