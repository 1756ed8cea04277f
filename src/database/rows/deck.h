#pragma once

// The row of the decks table and its value set.

#include "core/utc_time.h"
#include "database/rows/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::db {

struct DecksCompanion;

// One deck. Identifiers are lower-case hyphenated UUID text.
struct Deck {
    std::string deckUuid;
    std::string name;
    std::string sourceLanguage;
    // JSON array text of language codes, e.g. ["eng"].
    std::string targetLanguages;
    core::UtcMicros createdAt = 0;
    std::int64_t version = 1;
    std::optional<core::UtcMicros> deletedAt;
    std::optional<core::UtcMicros> updatedAt;

    // targetLanguages decoded, in stored order. Throws FormatException when the
    // text is not JSON, not a JSON array, or holds an element that is not a text.
    std::vector<std::string> targetLanguageList() const;

    // Every column present.
    DecksCompanion toCompanion() const;

    friend bool operator==(const Deck&, const Deck&) = default;
};

// Inserts and partial updates of decks: only present columns are written.
struct DecksCompanion {
    Value<std::string> deckUuid;
    Value<std::string> name;
    Value<std::string> sourceLanguage;
    Value<std::string> targetLanguages;
    Value<core::UtcMicros> createdAt;
    Value<std::int64_t> version;
    Value<std::optional<core::UtcMicros>> deletedAt;
    Value<std::optional<core::UtcMicros>> updatedAt;
    Value<std::int64_t> rowid;

    // The insert form: the required columns given, the others absent.
    static DecksCompanion insert(std::string deckUuid, std::string name, std::string sourceLanguage,
                                 std::string targetLanguages, core::UtcMicros createdAt);

    // Throws ArgumentError when name, sourceLanguage or targetLanguages is absent.
    void validateForInsert() const;

    std::string toString() const;

    friend bool operator==(const DecksCompanion&, const DecksCompanion&) = default;
};

}  // namespace mivor::db
