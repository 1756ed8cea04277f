#pragma once

// The row of the phrases table and its value set.

#include "core/utc_time.h"
#include "database/rows/bytes.h"
#include "database/rows/mime_type.h"
#include "database/rows/value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mivor::db {

struct PhrasesCompanion;

// One phrase with its answer history (two bytes per answer).
struct Phrase {
    std::string phraseUuid;
    std::string deckUuid;
    std::string content;
    std::string cue;
    MimeType contentMimeType = MimeType::textPlain;
    MimeType cueMimeType = MimeType::textPlain;
    Bytes answers;
    std::optional<core::UtcMicros> lastAnsweredAt;
    core::UtcMicros nextRepeatAt = 0;
    core::UtcMicros postponeRepeatTill = 0;
    core::UtcMicros createdAt = 0;
    std::optional<core::UtcMicros> deletedAt;
    std::optional<core::UtcMicros> updatedAt;
    std::int64_t version = 1;

    // Every column present.
    PhrasesCompanion toCompanion() const;

    friend bool operator==(const Phrase&, const Phrase&) = default;
};

// Inserts and partial updates of phrases: only present columns are written.
struct PhrasesCompanion {
    Value<std::string> phraseUuid;
    Value<std::string> deckUuid;
    Value<std::string> content;
    Value<std::string> cue;
    Value<MimeType> contentMimeType;
    Value<MimeType> cueMimeType;
    Value<Bytes> answers;
    Value<std::optional<core::UtcMicros>> lastAnsweredAt;
    Value<core::UtcMicros> nextRepeatAt;
    Value<core::UtcMicros> postponeRepeatTill;
    Value<core::UtcMicros> createdAt;
    Value<std::optional<core::UtcMicros>> deletedAt;
    Value<std::optional<core::UtcMicros>> updatedAt;
    Value<std::int64_t> version;
    Value<std::int64_t> rowid;

    // The insert form: the required columns given, the others absent.
    static PhrasesCompanion insert(std::string phraseUuid, std::string deckUuid,
                                   std::string content, std::string cue, Bytes answers,
                                   core::UtcMicros nextRepeatAt, core::UtcMicros postponeRepeatTill,
                                   core::UtcMicros createdAt);

    // Throws ArgumentError when content, cue or answers is absent.
    void validateForInsert() const;

    std::string toString() const;

    friend bool operator==(const PhrasesCompanion&, const PhrasesCompanion&) = default;
};

}  // namespace mivor::db
