/*
 * Implements the controller. play() replaces the play token, silences the player and asks the
 * backend for audio. startAudio() loads that audio and plays it only if the token copied at its
 * start is still current. followPlayback() watches the player's state to clear the token and emit
 * a remote stop when playback ends by itself. stop() and dispose() end playback from outside, and
 * dispose() does its work once, from the destructor at the latest.
 */
#include "ui/speech/tts_controller.h"

#include "ui/common/backend_client_base.h"

#include <QPointer>

#include <utility>

namespace mivor::ui {

TtsController::TtsController(BackendClientBase& client, std::unique_ptr<AudioPlayer> player, QObject* parent)
    : QObject(parent), m_client(&client), m_player(std::move(player)) {}

TtsController::~TtsController() {
    dispose();
}

QCoro::Task<app::TtsPlayResponse> TtsController::play(std::string text, std::string language) {
    // A fresh allocation makes this token unequal to every earlier one, which is how later
    // comparisons by address recognise stale results.
    m_playToken = std::make_shared<const PlayToken>();
    m_player->stop();
    emit remoteStopped();
    app::TtsPlayRequest request;
    request.text = std::move(text);
    request.languageCode = std::move(language);
    // The client outlives the controller's users; nothing of `this` is
    // touched after the wait.
    BackendClientBase* client = m_client;
    co_return co_await client->send(std::move(request), kPlayLimit);
}

QCoro::Task<void> TtsController::startAudio(std::string filePath, std::optional<std::vector<std::uint8_t>> audioBytes) {
    QPointer<TtsController> self(this);
    // Dropping the previous playback's subscription first keeps its completion from clearing the
    // new token.
    disconnect(m_stateSubscription);
    m_player->stop();
    // Copied before the awaits: a stop() or play() during the load resets or replaces m_playToken,
    // and the comparison below then fails.
    const PlayTokenRef token = m_playToken;
    if (audioBytes) {
        co_await m_player->loadSource(MemoryAudioSource(std::move(*audioBytes)));
    } else {
        co_await m_player->loadFile(std::move(filePath));
    }
    // Stopped or replaced while loading: what loaded is not played.
    if (!self || m_playToken != token) {
        co_return;
    }
    followPlayback();
    m_player->play();
}

void TtsController::followPlayback() {
    // seenPlaying lives in the mutable lambda, so each followPlayback call starts it at false for
    // its own subscription.
    m_stateSubscription = connect(m_player.get(), &AudioPlayer::stateChanged, this,
                                  [this, seenPlaying = false](const AudioPlayerState& state) mutable {
                                      if (state.playing) {
                                          seenPlaying = true;
                                      }
                                      // A completion before the entry sounded belongs to no
                                      // playback of ours.
                                      if (seenPlaying && state.processing == AudioProcessingState::completed) {
                                          disconnect(m_stateSubscription);
                                          m_playToken.reset();
                                          emit remoteStopped();
                                      }
                                  });
}

void TtsController::stop() {
    m_playToken.reset();
    m_player->stop();
    emit remoteStopped();
}

QMetaObject::Connection TtsController::subscribeRemoteStop(QObject* context, std::function<void()> onStop) {
    if (m_disposed) {
        return {};
    }
    return connect(this, &TtsController::remoteStopped, context, std::move(onStop), Qt::QueuedConnection);
}

void TtsController::dispose() {
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    disconnect(m_stateSubscription);
    disconnect(this, &TtsController::remoteStopped, nullptr, nullptr);
    m_player->release();
}

}  // namespace mivor::ui
