/*
 * Reads and writes the settings table, one text row per key name. Device ID creation inserts
 * without overwriting and then reads back, so concurrent writers end up agreeing on one ID. The
 * dictionary list is stored as one JSON array text; decoding rejects the whole list on any bad
 * part.
 */
#include "database/settings_dao.h"

#include "database/database_connection.h"
#include "protocol/messages/json_reader.h"
#include "protocol/messages/json_text.h"
#include "protocol/messages/json_writer.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

namespace mivor::db {

namespace {

// All or nothing: a non-array, malformed JSON, or any element the reader rejects gives no list at
// all, never a partial one.
std::optional<std::vector<dict::v1::Dictionary>> decodeDictionaries(const std::string& text) {
    try {
        const auto value = proto::parseJsonText(text);
        if (!value.is_array()) {
            return std::nullopt;
        }
        std::vector<dict::v1::Dictionary> dictionaries;
        dictionaries.reserve(value.size());
        for (const auto& element : value) {
            dictionaries.push_back(proto::readJsonValue<dict::v1::Dictionary>(element));
        }
        return dictionaries;
    } catch (const std::exception&) {
        // Malformed JSON or an element the strict reader refuses: no list.
        return std::nullopt;
    }
}

}  // namespace

SettingsDao::SettingsDao(DatabaseConnection& connection, UuidGenerator newDeviceUuid)
    : m_connection(connection), m_newDeviceUuid(std::move(newDeviceUuid)) {}

std::optional<std::string> SettingsDao::getSetting(SettingKey key) {
    // Keys are bound by their name text, which is also what getAllSettingsByKey maps back.
    const auto row =
        m_connection.selectFirst("SELECT value FROM settings WHERE key = ?", {settingKeyName(key)});
    if (!row) {
        return std::nullopt;
    }
    return row->text("value");
}

void SettingsDao::upsertSetting(SettingKey key, const std::optional<std::string>& value) {
    // An absent value means delete, so clearDictionaries goes through here.
    if (!value) {
        m_connection.execute("DELETE FROM settings WHERE key = ?", {settingKeyName(key)});
        return;
    }
    m_connection.execute(
        "INSERT INTO settings (key, value) VALUES (?, ?) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        {settingKeyName(key), *value});
}

std::map<SettingKey, std::string> SettingsDao::getAllSettingsByKey() {
    std::map<SettingKey, std::string> settings;
    for (const ResultRow& row : m_connection.select("SELECT key, value FROM settings")) {
        // Rows whose names map to no SettingKey are skipped here but are not deleted.
        if (const auto key = settingKeyFromName(row.text("key"))) {
            settings.insert_or_assign(*key, row.text("value"));
        }
    }
    return settings;
}

std::map<std::string, std::string> SettingsDao::getAllSettings() {
    std::map<std::string, std::string> settings;
    // Names are rebuilt from the keys, and values are moved out of the temporary map.
    for (auto& [key, value] : getAllSettingsByKey()) {
        settings.emplace(settingKeyName(key), std::move(value));
    }
    return settings;
}

void SettingsDao::clearSettings() {
    m_connection.execute("DELETE FROM settings");
}

std::string SettingsDao::getOrCreateDeviceUuid() {
    if (std::optional<std::string> stored = getSetting(SettingKey::deviceUuid)) {
        return *std::move(stored);
    }
    // Another instance on the same file may store its id between our read and
    // our write. Inserting without overwriting and reading back makes both
    // answer the one id that stays stored, so drafts recorded under it are
    // found again.
    std::string created = m_newDeviceUuid();
    m_connection.execute(
        "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO NOTHING",
        {settingKeyName(SettingKey::deviceUuid), created});
    // The stored ID wins over the one just created. The created ID is returned only if no row can
    // be read back.
    return getSetting(SettingKey::deviceUuid).value_or(std::move(created));
}

void SettingsDao::saveDictionaries(const std::vector<dict::v1::Dictionary>& dictionaries) {
    // writeJson already gives each object compact; joining them keeps the
    // writer's member order and number forms untouched.
    std::string text = "[";
    for (std::size_t i = 0; i < dictionaries.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += proto::writeJson(dictionaries[i]);
    }
    text += ']';
    upsertSetting(SettingKey::dictionaries, text);
}

std::optional<std::vector<dict::v1::Dictionary>> SettingsDao::getDictionaries() {
    const std::optional<std::string> text = getSetting(SettingKey::dictionaries);
    // A missing row and an invalid stored text both give no list; the invalid text is not removed.
    if (!text) {
        return std::nullopt;
    }
    return decodeDictionaries(*text);
}

void SettingsDao::clearDictionaries() {
    upsertSetting(SettingKey::dictionaries, std::nullopt);
}

}  // namespace mivor::db
