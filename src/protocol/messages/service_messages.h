#pragma once

// Building operations for the speech and practice messages (packages
// mivor.tts.v1 and mivor.practice.v1); each sets exactly the fields given.

#include "protocol/messages/practice.pb.h"
#include "protocol/messages/tts.pb.h"

#include <optional>
#include <string>

namespace mivor::proto {

struct TtsRequestValues {
    std::optional<std::string> languageCode{};
    std::optional<std::string> text{};
};
tts::v1::TtsRequest makeTtsRequest(const TtsRequestValues& values);

struct PhraseEntryValues {
    std::optional<std::string> content{};
    std::optional<std::string> cue{};
};
practice::v1::PhraseEntry makePhraseEntry(const PhraseEntryValues& values);

}  // namespace mivor::proto
