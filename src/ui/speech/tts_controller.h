#pragma once

// Speech playback for the whole application: it owns the one audio player,
// asks the worker for a text's audio and plays it, so that only one phrase
// sounds at a time. Every play() takes a fresh play token; a button keeps
// the token of its own play() and a result whose token is no longer the
// controller's is dropped. Remote-stop events tell every button that
// playback stopped or another one began; they are delivered in a later turn
// of the event loop (queued), after the step that emitted them, so a button
// has remembered its new token before its own play()'s event arrives.
// Interface thread only.

#include "application/workers/dto/account_info_tts_dto.h"
#include "ui/speech/audio_player.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {

class BackendClientBase;

// The identity of one playback request; compared by address.
struct PlayToken {};
using PlayTokenRef = std::shared_ptr<const PlayToken>;

class TtsController : public QObject {
    Q_OBJECT

public:
    // How long play() waits for the worker's answer.
    static constexpr std::chrono::milliseconds kPlayLimit{60000};

    // `client` must outlive the controller; `player` must not be null.
    TtsController(BackendClientBase& client, std::unique_ptr<AudioPlayer> player, QObject* parent = nullptr);
    ~TtsController() override;

    // Takes a new play token, stops the player, emits a remote stop and asks
    // the worker for the audio of `text` in `language` (TtsPlayRequest, the
    // default worker budget, a 60 s limit). The token is taken before this
    // returns. Yields the response whatever its success; throws what the
    // client's send throws (its time-out, for example).
    QCoro::Task<app::TtsPlayResponse> play(std::string text, std::string language);

    // Plays the audio of a response: from `audioBytes` when present, else
    // from the file at `filePath`. Completes once it started playing;
    // throws the player's load failure. When playback ends on its own the
    // token is cleared and a remote stop emitted.
    QCoro::Task<void> startAudio(std::string filePath, std::optional<std::vector<std::uint8_t>> audioBytes);

    // Clears the play token, stops the player and emits a remote stop.
    void stop();

    // The current play token; null when none.
    const PlayTokenRef& playToken() const noexcept { return m_playToken; }

    // Calls `onStop` for every later remote-stop event, queued, while
    // `context` lives; disconnect the result to cancel.
    QMetaObject::Connection subscribeRemoteStop(QObject* context, std::function<void()> onStop);

    // The application's end: cancels the state subscription, ends the
    // remote-stop events and releases the player. Never throws.
    void dispose();

    AudioPlayer& player() const noexcept { return *m_player; }

signals:
    // Use subscribeRemoteStop: a direct connection would break the order
    // described above.
    void remoteStopped();

private:
    void followPlayback();

    BackendClientBase* m_client;
    std::unique_ptr<AudioPlayer> m_player;
    PlayTokenRef m_playToken;
    QMetaObject::Connection m_stateSubscription;
    bool m_disposed = false;
};

}  // namespace mivor::ui
