#include "ui/speech/audio_backend.h"

#include "core/app_logger.h"
#include "ui/speech/mpv_audio_player_io.h"

#include <clocale>

namespace mivor::ui {

void prepareAudioBackend() {
    std::setlocale(LC_NUMERIC, "C");
}

std::unique_ptr<AudioPlayer> makeAudioPlayer(const std::string& audioOutput) {
    auto player = std::make_unique<MpvAudioPlayer>(audioOutput);
    if (const auto& failure = player->startFailure()) {
        // By name: main made this logger with its documents folder, and
        // asking for it without the folder is refused.
        core::AppLogger::logNamed("main", core::LogLevel::warning, "Audio player unavailable: " + *failure);
    }
    return player;
}

}  // namespace mivor::ui
