#pragma once

// The row of the settings table (a key and its text value) and its value set.

#include "database/rows/value.h"

#include <cstdint>
#include <string>

namespace mivor::db {

struct Setting {
    std::string key;
    std::string value;

    friend bool operator==(const Setting&, const Setting&) = default;
};

struct SettingsCompanion {
    Value<std::string> key;
    Value<std::string> value;
    Value<std::int64_t> rowid;

    static SettingsCompanion insert(std::string key, std::string value);

    // Throws ArgumentError when key or value is absent.
    void validateForInsert() const;

    std::string toString() const;

    friend bool operator==(const SettingsCompanion&, const SettingsCompanion&) = default;
};

}  // namespace mivor::db
