#pragma once

// The screen orientation lock, stored under the setting "orientationLockMode"
// as the value's name: "auto", "portrait" or "landscape".

#include <optional>
#include <string>
#include <string_view>

namespace mivor::db {

// `automatic` is stored as "auto" (a keyword in C++).
enum class OrientationLockMode {
    automatic,
    portrait,
    landscape,
};

// The stored name: "auto", "portrait" or "landscape".
std::string_view orientationLockModeName(OrientationLockMode mode) noexcept;

// The mode whose name equals the text exactly; automatic for no text and for
// any other text ("Portrait" included).
OrientationLockMode orientationLockModeFromStorageString(
    const std::optional<std::string>& text) noexcept;

}  // namespace mivor::db
