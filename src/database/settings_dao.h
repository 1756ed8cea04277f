#pragma once

// Data access of the settings table: one text value per SettingKey, stored
// under the key's exact name. Rows under other keys are ignored by the reads
// and removed by clearSettings. Also the settings source that getConfig reads.
// Runs on the worker thread.

#include "core/config.h"
#include "database/rows/setting_key.h"
#include "protocol/messages/dict.pb.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mivor::db {

class DatabaseConnection;

class SettingsDao final : public core::SettingsSource {
public:
    // Gives a new device UUID text (version 7 in production).
    using UuidGenerator = std::function<std::string()>;

    SettingsDao(DatabaseConnection& connection, UuidGenerator newDeviceUuid);

    // The stored value, or none.
    std::optional<std::string> getSetting(SettingKey key);

    // With a value: inserts the row or replaces its value (one statement, one
    // row per key). Without: deletes the row; nothing when there is none.
    void upsertSetting(SettingKey key, const std::optional<std::string>& value);

    // Every row whose key names a SettingKey, by key.
    std::map<SettingKey, std::string> getAllSettingsByKey();

    // The same keyed by the key names: the source of getConfig.
    std::map<std::string, std::string> getAllSettings() override;

    // Deletes every row, rows under unknown keys included.
    void clearSettings();

    // The stored device UUID; on first need a new one from the generator is
    // stored unless another connection stored one first, and the stored text
    // is returned either way, so every instance on the file agrees.
    std::string getOrCreateDeviceUuid();

    // Stores the list under "dictionaries" as a compact JSON array of the
    // messages' proto3 JSON objects ("[]" for none). Throws FormatException
    // when a message cannot be written.
    void saveDictionaries(const std::vector<dict::v1::Dictionary>& dictionaries);

    // The stored list; none when nothing is stored or the text is not a JSON
    // array of valid dictionary objects (never throws for that; the text stays).
    std::optional<std::vector<dict::v1::Dictionary>> getDictionaries();

    // Deletes the "dictionaries" row.
    void clearDictionaries();

private:
    DatabaseConnection& m_connection;
    UuidGenerator m_newDeviceUuid;
};

}  // namespace mivor::db
