// The in-flight map is a single-flight slot per request key, as the API
// client shares its token refresh: the first caller runs the fetch inline
// and settles a SharedCompletion that later callers await; the slot is
// emptied before it is settled, so a caller that comes afterwards (after a
// failure, say) starts a fresh fetch.

#include "application/usecases/tts_use_cases.h"

#include "core/errors.h"
#include "database/deck_dao.h"

#include "protocol/messages/tts.pb.h"

#include <exception>
#include <utility>

namespace mivor::app {

TtsUseCases::TtsUseCases(protocol::ApiClient& api, TtsAudioCache& cache, InFlightFetches inFlight)
    : m_api(api), m_cache(cache), m_inFlight(std::move(inFlight)) {}

asio::awaitable<TtsPlayOutput> TtsUseCases::play(std::string text, std::string language) {
    std::string normalized = db::DeckDao::normalizeText(text);
    const std::string requestKey = language + ":" + normalized;
    if (std::optional<std::string> cached = m_cache.lookup(language, normalized)) {
        co_return TtsPlayOutput{std::move(cached), std::nullopt, std::nullopt};
    }
    if (const auto running = m_inFlight.find(requestKey); running != m_inFlight.end()) {
        const core::async::SharedCompletion<TtsPlayOutput> shared = running->second;
        co_return co_await shared.wait();
    }

    const core::async::SharedCompletion<TtsPlayOutput> mine;
    m_inFlight.insert_or_assign(requestKey, mine);
    TtsPlayOutput output;
    try {
        output = co_await fetchAndCache(std::move(normalized), language);
    } catch (...) {
        // fetchAndCache answers every failure as an error; this is only a
        // guard so the slot never outlives the fetch.
        m_inFlight.erase(requestKey);
        mine.fail(std::current_exception());
        throw;
    }
    m_inFlight.erase(requestKey);
    mine.complete(output);
    co_return output;
}

asio::awaitable<TtsPlayOutput> TtsUseCases::fetchAndCache(std::string normalizedText,
                                                          std::string language) {
    TtsPlayOutput output;
    try {
        tts::v1::TtsRequest request;
        request.set_language_code(language);
        request.set_text(normalizedText);
        const tts::v1::TtsResponse response = co_await m_api.fetchTts(std::move(request));
        // An empty file would be answered for this text until evicted, and
        // the player would fail on it each time without asking again.
        if (response.audio_mp3().empty()) {
            throw core::PlainException("Speech answer has no audio");
        }
        output.filePath = m_cache.put(language, normalizedText, response.audio_mp3());
    } catch (const std::exception& failure) {
        output.error = failure.what();
    }
    co_return output;
}

}  // namespace mivor::app
