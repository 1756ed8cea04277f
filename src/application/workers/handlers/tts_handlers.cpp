// The handler of speech playback. Without the speech use cases (the worker
// has no application-support directory) a request is refused at once.
//
// A response carries the audio's bytes only when this request's audio was
// not yet cached when it began, i.e. it was fetched for it (or by a
// concurrent request for the same text, whose fetch it shared). The use case
// answers with the cached file's path alone, so those bytes are read back
// from that file.

#include "application/workers/backend_worker.h"

#include "application/usecases/file_io.h"
#include "application/usecases/tts_audio_cache.h"
#include "application/usecases/tts_use_cases.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mivor::app {

namespace {

constexpr const char* kTtsUnavailable = "ApiClient not available";

asio::awaitable<TtsPlayOutput> playWithFreshBytes(TtsUseCases& tts, TtsAudioCache& cache,
                                                  std::string text, std::string language) {
    const bool wasCached = cache.contains(TtsAudioCache::hashTtsKey(language, text));
    TtsPlayOutput output = co_await tts.play(std::move(text), std::move(language));
    if (!wasCached && output.filePath && !output.audioBytes) {
        const std::string bytes = readFileBytes(*output.filePath);
        output.audioBytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    co_return output;
}

}  // namespace

void BackendWorker::handle(TtsPlayRequest request) {
    TtsUseCases* tts = ttsUseCases();
    if (tts == nullptr || m_ttsAudioCache == nullptr) {
        sendToMain(TtsPlayResponse{
            .requestId = std::move(request.requestId), .success = false, .error = kTtsUnavailable});
        return;
    }
    TtsAudioCache& cache = *m_ttsAudioCache;
    runner().run(
        std::move(request),
        [tts, &cache](const TtsPlayRequest& current) {
            return playWithFreshBytes(*tts, cache, current.text, current.languageCode);
        },
        [](TtsPlayResponse& response, TtsPlayOutput output) {
            if (!output.filePath) {
                response.success = false;
                response.error = output.error.value_or("unknown error");
                return;
            }
            response.filePath = std::move(output.filePath);
            response.audioBytes = std::move(output.audioBytes);
        });
}

}  // namespace mivor::app
