/*
 * Converts setting keys to their stored names through a switch, and back by scanning
 * kAllSettingKeys. A new key therefore needs both a case here and an entry in that array, or it
 * can never be read back.
 */
#include "database/rows/setting_key.h"

namespace mivor::db {

std::string_view settingKeyName(SettingKey key) noexcept {
    switch (key) {
        case SettingKey::email:
            return "email";
        case SettingKey::apiBaseUrl:
            return "apiBaseUrl";
        case SettingKey::lastUsedDeckUuid:
            return "lastUsedDeckUuid";
        case SettingKey::searchOptions:
            return "searchOptions";
        case SettingKey::addedPhrasesOptions:
            return "addedPhrasesOptions";
        case SettingKey::nightMode:
            return "nightMode";
        case SettingKey::repeatOptions:
            return "repeatOptions";
        case SettingKey::orientationLockMode:
            return "orientationLockMode";
        case SettingKey::dictionaries:
            return "dictionaries";
        case SettingKey::dictionaryOrder:
            return "dictionaryOrder";
        case SettingKey::deviceUuid:
            return "deviceUuid";
        case SettingKey::practiceTaskLanguage:
            return "practiceTaskLanguage";
        case SettingKey::webSessionActive:
            return "webSessionActive";
        case SettingKey::practiceOptions:
            return "practiceOptions";
        case SettingKey::practicePhraseRange:
            return "practicePhraseRange";
    }
    // Reached only for a number outside the fifteen enumerators; the empty view matches no key's
    // name.
    return {};
}

// Compares exactly against each key's name in declaration order and stops at the first match;
// "nightmode", or a name with a trailing space, gives none.
std::optional<SettingKey> settingKeyFromName(std::string_view name) noexcept {
    for (const SettingKey key : kAllSettingKeys) {
        if (settingKeyName(key) == name) {
            return key;
        }
    }
    return std::nullopt;
}

}  // namespace mivor::db
