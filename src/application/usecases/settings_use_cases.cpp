/*
 * Implements the settings use cases over the settings DAO: single settings are stored as plain
 * texts, while the three per-deck maps share one decode step on read and one read-modify-write
 * helper on write. Reads decode the stored text into an insertion-ordered JSON object and look up
 * the deck's entry, falling back to a default when the entry is absent or has the wrong JSON type.
 * Writes run the read, the change and the store inside one transaction of the shared connection.
 * The dictionary caches are cleared through their own DAOs, then the stored list through the
 * settings DAO.
 */
#include "application/usecases/settings_use_cases.h"

#include "database/database_connection.h"
#include "database/dict_article_cache_dao.h"
#include "database/dict_grep_cache_dao.h"
#include "database/dict_lookup_cache_dao.h"
#include "database/settings_dao.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <set>
#include <utility>

namespace mivor::app {

namespace {

using OrderedJson = nlohmann::ordered_json;
using db::SettingKey;

// The stored per-deck map, or none when there is no row or its text is not a
// JSON object (JSON object keys are always texts).
std::optional<OrderedJson> tryDecodeOrderBlob(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    // Parsing with exceptions turned off yields a discarded value for malformed text instead of
    // throwing, so a corrupt row reads as no map.
    OrderedJson parsed = OrderedJson::parse(*text, nullptr, false);
    // Well-formed JSON that is not an object, such as an array or a bare string, is refused the
    // same way.
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<OrderedJson> readMap(db::SettingsDao& settings, SettingKey key) {
    return tryDecodeOrderBlob(settings.getSetting(key));
}

// The pointer aims into the object held by the caller's optional, so it stays usable only while
// that optional lives unchanged.
const OrderedJson* entryOf(const std::optional<OrderedJson>& map, const std::string& deckUuid) {
    if (!map) {
        return nullptr;
    }
    const auto found = map->find(deckUuid);
    return found == map->end() ? nullptr : &*found;
}

// In one transaction: the stored map (or an empty one) through `change`, then
// stored; an empty result deletes the row when `dropWhenEmpty`.
void rewriteMap(db::DatabaseConnection& connection, db::SettingsDao& settings, SettingKey key,
                bool dropWhenEmpty, const std::function<void(OrderedJson&)>& change) {
    connection.transaction([&] {
        // A missing or unreadable row starts from an empty object, so the change overwrites
        // corrupt stored text rather than failing on it.
        OrderedJson map = readMap(settings, key).value_or(OrderedJson::object());
        change(map);
        // Upserting none is the step that deletes the row here.
        if (dropWhenEmpty && map.empty()) {
            settings.upsertSetting(key, std::nullopt);
        } else {
            // dump() without an indent gives compact text, and the ordered object keeps existing
            // entries in their places.
            settings.upsertSetting(key, map.dump());
        }
    });
}

}  // namespace

SettingsUseCases::SettingsUseCases(db::DatabaseConnection& connection, db::SettingsDao& settingsDao,
                                   db::DictLookupCacheDao& lookupCache,
                                   db::DictArticleCacheDao& articleCache,
                                   db::DictGrepCacheDao& grepCache,
                                   core::ApiBaseUrlGuard::WarningSink warningSink)
    : m_connection(connection),
      m_settingsDao(settingsDao),
      m_lookupCache(lookupCache),
      m_articleCache(articleCache),
      m_grepCache(grepCache),
      m_urlGuard(std::move(warningSink)) {}

core::Config SettingsUseCases::loadConfig() {
    // The guard decides whether the stored API base URL is used and reports a refused one to the
    // warning sink.
    return core::getConfig(m_settingsDao, m_urlGuard);
}

void SettingsUseCases::saveEmail(const std::string& email) {
    m_settingsDao.upsertSetting(SettingKey::email, email);
}

void SettingsUseCases::clearSettings() {
    m_settingsDao.clearSettings();
}

std::optional<std::string> SettingsUseCases::getLastUsedDeckUuid() {
    return m_settingsDao.getSetting(SettingKey::lastUsedDeckUuid);
}

void SettingsUseCases::saveLastUsedDeckUuid(const std::string& deckUuid) {
    m_settingsDao.upsertSetting(SettingKey::lastUsedDeckUuid, deckUuid);
}

std::optional<bool> SettingsUseCases::getNightMode() {
    const std::optional<std::string> text = m_settingsDao.getSetting(SettingKey::nightMode);
    if (!text) {
        return std::nullopt;
    }
    // Any other text, such as "TRUE" or "1", reads as false.
    return *text == "true";
}

void SettingsUseCases::saveNightMode(bool enabled) {
    // Writes exactly the texts that getNightMode tests for.
    m_settingsDao.upsertSetting(SettingKey::nightMode, std::string(enabled ? "true" : "false"));
}

db::OrientationLockMode SettingsUseCases::getOrientationLockMode() {
    // The optional is passed through as is; the decoder handles a missing row and unknown texts.
    return db::orientationLockModeFromStorageString(
        m_settingsDao.getSetting(SettingKey::orientationLockMode));
}

void SettingsUseCases::saveOrientationLockMode(db::OrientationLockMode mode) {
    m_settingsDao.upsertSetting(SettingKey::orientationLockMode,
                                std::string(db::orientationLockModeName(mode)));
}

std::string SettingsUseCases::getPracticeTaskLanguage(const std::string& deckUuid) {
    const std::optional<OrderedJson> map = readMap(m_settingsDao, SettingKey::practiceTaskLanguage);
    const OrderedJson* entry = entryOf(map, deckUuid);
    // An entry of another type, such as a number or an object, gives the default rather than an
    // error.
    if (entry && entry->is_string()) {
        return entry->get<std::string>();
    }
    return kDefaultTaskLanguage;
}

void SettingsUseCases::savePracticeTaskLanguage(const std::string& deckUuid,
                                                const std::optional<std::string>& language) {
    // With dropWhenEmpty set, removing the last deck's language deletes the whole row.
    rewriteMap(m_connection, m_settingsDao, SettingKey::practiceTaskLanguage, true,
               [&](OrderedJson& map) {
                   if (language) {
                       map[deckUuid] = *language;
                   } else {
                       // Erasing an absent key changes nothing; the map is still written back, or
                       // dropped when it is empty.
                       map.erase(deckUuid);
                   }
               });
}

PracticePhraseRange SettingsUseCases::getPracticePhraseRange(const std::string& deckUuid) {
    const std::optional<OrderedJson> map = readMap(m_settingsDao, SettingKey::practicePhraseRange);
    const OrderedJson* entry = entryOf(map, deckUuid);
    if (entry && entry->is_object()) {
        const auto min = entry->find("min");
        const auto max = entry->find("max");
        // is_number_integer: 2.5 and 2.0 are real numbers and do not count.
        if (min != entry->end() && max != entry->end() && min->is_number_integer() &&
            max->is_number_integer()) {
            return PracticePhraseRange{min->get<std::int64_t>(), max->get<std::int64_t>()};
        }
    }
    // The default also applies when only one of the two bounds is a valid integer.
    return PracticePhraseRange{};
}

void SettingsUseCases::savePracticePhraseRange(const std::string& deckUuid, std::int64_t min,
                                               std::int64_t max) {
    // No drop here: every call sets an entry, so the map is never empty after the change.
    rewriteMap(m_connection, m_settingsDao, SettingKey::practicePhraseRange, false,
               [&](OrderedJson& map) {
                   OrderedJson range = OrderedJson::object();
                   range["min"] = min;
                   range["max"] = max;
                   // Replacing an existing deck entry keeps its position in the ordered object; a
                   // new deck is appended.
                   map[deckUuid] = std::move(range);
               });
}

std::vector<std::string> SettingsUseCases::getDictionaryOrder(const std::string& deckUuid) {
    const std::optional<OrderedJson> map = readMap(m_settingsDao, SettingKey::dictionaryOrder);
    const OrderedJson* entry = entryOf(map, deckUuid);
    std::vector<std::string> ids;
    if (!entry || !entry->is_array()) {
        return ids;
    }
    // Example: a stored ["a","b","a",3] gives ["a","b"]: the repeated "a" fails the set insert and
    // 3 is not a text.
    std::set<std::string> seen;
    for (const OrderedJson& element : *entry) {
        if (element.is_string() && seen.insert(element.get<std::string>()).second) {
            ids.push_back(element.get<std::string>());
        }
    }
    return ids;
}

void SettingsUseCases::saveDictionaryOrder(
    const std::string& deckUuid, const std::optional<std::vector<std::string>>& dictionaryIds) {
    rewriteMap(m_connection, m_settingsDao, SettingKey::dictionaryOrder, true,
               [&](OrderedJson& map) {
                   // An empty list counts as none, so this path never stores an empty array.
                   if (dictionaryIds && !dictionaryIds->empty()) {
                       map[deckUuid] = *dictionaryIds;
                   } else {
                       map.erase(deckUuid);
                   }
               });
}

std::vector<dict::v1::Dictionary> SettingsUseCases::getCachedDictionaries() {
    // No usable stored list becomes an empty vector.
    return m_settingsDao.getDictionaries().value_or(std::vector<dict::v1::Dictionary>{});
}

void SettingsUseCases::clearAllDictCaches() {
    // The caches are cleared before the list: if any cache clear throws, the stored list is left
    // as it was.
    m_lookupCache.clearAll();
    m_articleCache.clearAll();
    m_grepCache.clearAll();
    m_settingsDao.clearDictionaries();
}

}  // namespace mivor::app
