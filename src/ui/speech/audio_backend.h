#pragma once

// Starting the audio back end the speech player plays through (libmpv).

#include "ui/speech/audio_player.h"

#include <memory>
#include <string>

namespace mivor::ui {

// Prepares the process for libmpv, which refuses to start unless numbers are
// formatted the C way: sets LC_NUMERIC to "C" (QApplication has set the
// user's locale). Call once, after QApplication is made. Never throws.
void prepareAudioBackend();

// The application's player over libmpv with mpv's audio output
// `audioOutput` (empty: mpv's choice). When mpv cannot start, the warning
// "Audio player unavailable: <why>" goes to the logger "main" and the player
// returned fails every load with "Audio player unavailable", so the
// application starts all the same. Interface thread only; never throws.
std::unique_ptr<AudioPlayer> makeAudioPlayer(const std::string& audioOutput = {});

}  // namespace mivor::ui
