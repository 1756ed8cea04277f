#pragma once

// The audio player that speech plays through: one current entry at a time,
// loaded from a file or from MP3 bytes held in memory, then played. Its state
// is announced through stateChanged, synchronously, on the interface thread.
// MpvAudioPlayer (mpv_audio_player_io.h) is the desktop implementation; tests
// use a fake. Interface thread only.

#include "ui/speech/memory_audio_source.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <string>

namespace mivor::ui {

enum class AudioProcessingState {
    // Nothing loaded, or the entry was stopped.
    idle,
    // A load is under way.
    loading,
    // The entry is loaded (and playing once play() was called).
    ready,
    // The entry played to its end.
    completed,
};

struct AudioPlayerState {
    // True once the loaded entry sounds after play().
    bool playing = false;
    AudioProcessingState processing = AudioProcessingState::idle;

    friend bool operator==(const AudioPlayerState&, const AudioPlayerState&) = default;
};

class AudioPlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Silences the current entry and ends a load under way (that load then
    // fails). Never throws.
    virtual void stop() = 0;
    // Loads the MP3 file at `path` as the current entry, replacing any other,
    // and completes once it is ready to play. Throws the failure (its text
    // is shown to the user) when the file cannot be loaded, when stop() or
    // another load ends it first, and PlainException "Audio player
    // unavailable" when the player could not start.
    virtual QCoro::Task<void> loadFile(std::string path) = 0;
    // The same for MP3 bytes held in memory.
    virtual QCoro::Task<void> loadSource(MemoryAudioSource source) = 0;
    // Starts the loaded entry; without one it does nothing. Never throws.
    virtual void play() = 0;
    // Frees the player at the application's end; later loads fail as
    // unavailable. Never throws.
    virtual void release() = 0;

    virtual AudioPlayerState state() const = 0;

signals:
    void stateChanged(mivor::ui::AudioPlayerState state);
};

}  // namespace mivor::ui
