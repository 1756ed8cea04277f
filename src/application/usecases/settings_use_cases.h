#pragma once

// Single user settings, the three per-deck maps (practice task language,
// practice phrase range, dictionary order), the effective configuration and
// the cached dictionary list and dictionary caches.
//
// A per-deck map is stored as one compact JSON object keyed by deck UUID.
// Writing keeps the stored order of the entries: a replaced entry keeps its
// place, a new one is appended. Stored text that is not such an object reads
// as no map at all, never as a failure. The data-access failures pass on
// unchanged. Runs on the worker thread that owns the database.

#include "core/config.h"
#include "database/rows/orientation_lock_mode.h"
#include "protocol/messages/dict.pb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::db {
class DatabaseConnection;
class SettingsDao;
class DictLookupCacheDao;
class DictArticleCacheDao;
class DictGrepCacheDao;
}  // namespace mivor::db

namespace mivor::app {

// The range of phrases a practice task draws on.
struct PracticePhraseRange {
    std::int64_t min = 1;
    std::int64_t max = 3;

    friend bool operator==(const PracticePhraseRange&, const PracticePhraseRange&) = default;
};

class SettingsUseCases {
public:
    // The task language of a deck without a stored one.
    static constexpr const char* kDefaultTaskLanguage = "eng";

    // All must outlive the object and share `connection`, whose transactions
    // make each map's read-modify-write atomic. Refused API base URLs are
    // reported to `warningSink`.
    SettingsUseCases(db::DatabaseConnection& connection, db::SettingsDao& settingsDao,
                     db::DictLookupCacheDao& lookupCache, db::DictArticleCacheDao& articleCache,
                     db::DictGrepCacheDao& grepCache,
                     core::ApiBaseUrlGuard::WarningSink warningSink = core::writeWarningToStderr);

    // The built-in configuration overlaid with the stored API base URL (when
    // safe) and e-mail.
    core::Config loadConfig();
    void saveEmail(const std::string& email);
    // Deletes every settings row: the built-in configuration applies again.
    void clearSettings();

    std::optional<std::string> getLastUsedDeckUuid();
    void saveLastUsedDeckUuid(const std::string& deckUuid);

    // None without a row; otherwise whether the text is exactly "true".
    std::optional<bool> getNightMode();
    void saveNightMode(bool enabled);

    // automatic without a row or for an unknown text.
    db::OrientationLockMode getOrientationLockMode();
    void saveOrientationLockMode(db::OrientationLockMode mode);

    // The deck's stored language when it is a text, else "eng".
    std::string getPracticeTaskLanguage(const std::string& deckUuid);
    // Sets, or without a language removes, the deck's entry; an empty map
    // deletes the setting.
    void savePracticeTaskLanguage(const std::string& deckUuid,
                                  const std::optional<std::string>& language);

    // The stored range when "min" and "max" are both integers (not checked
    // against each other), else (1, 3).
    PracticePhraseRange getPracticePhraseRange(const std::string& deckUuid);
    void savePracticePhraseRange(const std::string& deckUuid, std::int64_t min, std::int64_t max);

    // The text elements of the deck's stored list, each once (first place
    // kept); empty when there is none.
    std::vector<std::string> getDictionaryOrder(const std::string& deckUuid);
    // Stores a non-empty list, or removes the deck's entry for none or an
    // empty one; an empty map deletes the setting.
    void saveDictionaryOrder(const std::string& deckUuid,
                             const std::optional<std::vector<std::string>>& dictionaryIds);

    // The stored supported-dictionary list; empty when none is usable.
    std::vector<dict::v1::Dictionary> getCachedDictionaries();

    // Clears the lookup, article and grep caches, then the stored list, one
    // after the other without a common transaction: a failure stops there and
    // the steps before it stay done.
    void clearAllDictCaches();

private:
    db::DatabaseConnection& m_connection;
    db::SettingsDao& m_settingsDao;
    db::DictLookupCacheDao& m_lookupCache;
    db::DictArticleCacheDao& m_articleCache;
    db::DictGrepCacheDao& m_grepCache;
    core::ApiBaseUrlGuard m_urlGuard;
};

}  // namespace mivor::app
