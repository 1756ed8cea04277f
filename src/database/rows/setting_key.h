#pragma once

// The closed set of settings keys. A key is stored under its exact name
// (case-sensitive); rows under any other key are not settings of this system.

#include <array>
#include <optional>
#include <string_view>

namespace mivor::db {

enum class SettingKey {
    email,
    apiBaseUrl,
    lastUsedDeckUuid,
    searchOptions,
    addedPhrasesOptions,
    nightMode,
    repeatOptions,
    orientationLockMode,
    dictionaries,
    dictionaryOrder,
    deviceUuid,
    practiceTaskLanguage,
    webSessionActive,
    practiceOptions,
    practicePhraseRange,
};

// Every key, in declaration order (the order of look-ups).
inline constexpr std::array<SettingKey, 15> kAllSettingKeys = {
    SettingKey::email,
    SettingKey::apiBaseUrl,
    SettingKey::lastUsedDeckUuid,
    SettingKey::searchOptions,
    SettingKey::addedPhrasesOptions,
    SettingKey::nightMode,
    SettingKey::repeatOptions,
    SettingKey::orientationLockMode,
    SettingKey::dictionaries,
    SettingKey::dictionaryOrder,
    SettingKey::deviceUuid,
    SettingKey::practiceTaskLanguage,
    SettingKey::webSessionActive,
    SettingKey::practiceOptions,
    SettingKey::practicePhraseRange,
};

// The stored key text, e.g. "nightMode".
std::string_view settingKeyName(SettingKey key) noexcept;

// The key whose name equals `name` exactly, or none ("NightMode" is none).
std::optional<SettingKey> settingKeyFromName(std::string_view name) noexcept;

}  // namespace mivor::db
