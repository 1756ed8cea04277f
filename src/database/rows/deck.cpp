/*
 * Decodes a deck's stored target-language text, and turns a deck row into a value set with every
 * column present. It also builds, checks and prints those value sets. toString lists the fields in
 * column order, with rowid last.
 */
#include "database/rows/deck.h"

#include "core/errors.h"
#include "database/rows/companion_text.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace mivor::db {

std::vector<std::string> Deck::targetLanguageList() const {
    nlohmann::json decoded;
    try {
        // A parse error is rethrown as FormatException, so callers catch one exception kind for
        // all three failures.
        decoded = nlohmann::json::parse(targetLanguages);
    } catch (const nlohmann::json::parse_error& error) {
        throw core::FormatException(error.what());
    }
    // Valid JSON that is not an array, e.g. "eng" in quotes, fails here.
    if (!decoded.is_array()) {
        throw core::FormatException("Target languages are not a JSON array: " + targetLanguages);
    }
    std::vector<std::string> languages;
    languages.reserve(decoded.size());
    for (const auto& element : decoded) {
        // For ["eng", 3], the 3 throws, and the languages decoded before it are not returned.
        if (!element.is_string()) {
            throw core::FormatException("Target language is not a text: " + element.dump());
        }
        languages.push_back(element.get<std::string>());
    }
    return languages;
}

DecksCompanion Deck::toCompanion() const {
    // A default value set has every column absent; each assignment below makes one present, while
    // rowid stays absent.
    DecksCompanion companion;
    companion.deckUuid = deckUuid;
    companion.name = name;
    companion.sourceLanguage = sourceLanguage;
    companion.targetLanguages = targetLanguages;
    companion.createdAt = createdAt;
    companion.version = version;
    companion.deletedAt = deletedAt;
    companion.updatedAt = updatedAt;
    return companion;
}

DecksCompanion DecksCompanion::insert(std::string deckUuid, std::string name,
                                      std::string sourceLanguage, std::string targetLanguages,
                                      core::UtcMicros createdAt) {
    // version, deletedAt, updatedAt and rowid stay absent here.
    DecksCompanion companion;
    companion.deckUuid = std::move(deckUuid);
    companion.name = std::move(name);
    companion.sourceLanguage = std::move(sourceLanguage);
    companion.targetLanguages = std::move(targetLanguages);
    companion.createdAt = createdAt;
    return companion;
}

// deckUuid and createdAt are not checked.
void DecksCompanion::validateForInsert() const {
    requirePresent(name, "DecksCompanion", "name");
    requirePresent(sourceLanguage, "DecksCompanion", "sourceLanguage");
    requirePresent(targetLanguages, "DecksCompanion", "targetLanguages");
}

std::string DecksCompanion::toString() const {
    // The field order follows the column order; finish adds rowid and the closing parenthesis.
    return CompanionText("DecksCompanion")
        .field("deckUuid", deckUuid)
        .field("name", name)
        .field("sourceLanguage", sourceLanguage)
        .field("targetLanguages", targetLanguages)
        .field("createdAt", createdAt)
        .field("version", version)
        .field("deletedAt", deletedAt)
        .field("updatedAt", updatedAt)
        .finish(rowid);
}

}  // namespace mivor::db
