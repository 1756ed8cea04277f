/*
 * Builds the value set of a settings row: insert marks key and value present, validateForInsert
 * rejects an insert missing either of them, and toString shows both along with rowid.
 */
#include "database/rows/setting.h"

#include "database/rows/companion_text.h"

#include <utility>

namespace mivor::db {

SettingsCompanion SettingsCompanion::insert(std::string key, std::string value) {
    SettingsCompanion companion;
    companion.key = std::move(key);
    companion.value = std::move(value);
    return companion;
}

void SettingsCompanion::validateForInsert() const {
    requirePresent(key, "SettingsCompanion", "key");
    requirePresent(value, "SettingsCompanion", "value");
}

std::string SettingsCompanion::toString() const {
    return CompanionText("SettingsCompanion").field("key", key).field("value", value).finish(rowid);
}

}  // namespace mivor::db
