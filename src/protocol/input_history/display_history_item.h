#pragma once

#include "core/utc_time.h"

#include <cstddef>
#include <functional>
#include <string>

namespace mivor::protocol {

// One input-history entry as the history pop-ups show it: a pair of content
// and cue of a deck, with the time it was last used (UTC µs).
struct DisplayHistoryItem {
    std::string deckUuid;
    std::string content;
    std::string cue;
    core::UtcMicros time = 0;

    friend bool operator==(const DisplayHistoryItem&, const DisplayHistoryItem&) = default;
};

}  // namespace mivor::protocol

template <>
struct std::hash<mivor::protocol::DisplayHistoryItem> {
    std::size_t operator()(const mivor::protocol::DisplayHistoryItem& item) const noexcept {
        std::size_t seed = std::hash<std::string>{}(item.deckUuid);
        const auto mix = [&seed](std::size_t value) {
            seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        };
        mix(std::hash<std::string>{}(item.content));
        mix(std::hash<std::string>{}(item.cue));
        mix(std::hash<mivor::core::UtcMicros>{}(item.time));
        return seed;
    }
};
