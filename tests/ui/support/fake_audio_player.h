#pragma once

// An audio player without sound for interface tests: it records what it was
// asked, completes loads at once (or holds them, or fails them with a text)
// and lets the test announce the states a real player would.

#include "core/errors.h"
#include "ui/common/one_shot.h"
#include "ui/speech/audio_player.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivor::test {

class FakeAudioPlayer final : public ui::AudioPlayer {
public:
    struct Load {
        // The file loaded; empty for bytes.
        std::string path;
        // The bytes loaded; absent for a file.
        std::optional<std::vector<std::uint8_t>> bytes;
        ui::OneShot<bool> done;
    };

    // A load completes at once unless held; a failure text fails it.
    bool holdLoads = false;
    // play() announces the playing state at once; false: the test does.
    bool announceOnPlay = true;
    std::optional<std::string> failLoadsWith;

    std::vector<Load> loads;
    int stops = 0;
    int plays = 0;
    bool released = false;

    void stop() override {
        ++stops;
        for (Load& load : loads) {
            load.done.fail(std::make_exception_ptr(core::PlainException("Loading stopped")));
        }
        announce({false, ui::AudioProcessingState::idle});
    }

    QCoro::Task<void> loadFile(std::string path) override { return load(Load{std::move(path), std::nullopt, {}}); }

    QCoro::Task<void> loadSource(ui::MemoryAudioSource source) override {
        const ui::StreamAudioResponse all = source.request();
        return load(Load{{}, std::vector<std::uint8_t>(all.chunk.begin(), all.chunk.end()), {}});
    }

    void play() override {
        ++plays;
        if (announceOnPlay) {
            announce({true, ui::AudioProcessingState::ready});
        }
    }

    void release() override { released = true; }

    ui::AudioPlayerState state() const override { return m_state; }

    // Announces `state` as a real player would.
    void announce(ui::AudioPlayerState state) {
        m_state = state;
        emit stateChanged(state);
    }

    void complete() { announce({false, ui::AudioProcessingState::completed}); }

private:
    QCoro::Task<void> load(Load load) {
        ui::OneShot<bool> done = load.done;
        loads.push_back(std::move(load));
        if (failLoadsWith) {
            done.fail(std::make_exception_ptr(core::PlainException(*failLoadsWith)));
        } else if (!holdLoads) {
            done.complete(true);
        }
        co_await done;
    }

    ui::AudioPlayerState m_state;
};

}  // namespace mivor::test
