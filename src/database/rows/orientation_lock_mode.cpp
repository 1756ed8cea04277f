/*
 * Translates the orientation lock mode to its stored name and back. automatic is used for any text
 * that does not match.
 */
#include "database/rows/orientation_lock_mode.h"

#include <array>

namespace mivor::db {

namespace {

// These are the candidates tried when reading a stored name; a mode left out here could never be
// read back.
constexpr std::array kModes = {OrientationLockMode::automatic, OrientationLockMode::portrait,
                               OrientationLockMode::landscape};

}  // namespace

std::string_view orientationLockModeName(OrientationLockMode mode) noexcept {
    switch (mode) {
        case OrientationLockMode::automatic:
            return "auto";
        case OrientationLockMode::portrait:
            return "portrait";
        case OrientationLockMode::landscape:
            return "landscape";
    }
    // A value outside the enumerators is named "auto".
    return "auto";
}

OrientationLockMode orientationLockModeFromStorageString(
    const std::optional<std::string>& text) noexcept {
    // Missing text and unmatched text, e.g. "sideways" or "Portrait" (the match is exact), both
    // give automatic.
    if (text) {
        for (const OrientationLockMode mode : kModes) {
            if (orientationLockModeName(mode) == *text) {
                return mode;
            }
        }
    }
    return OrientationLockMode::automatic;
}

}  // namespace mivor::db
