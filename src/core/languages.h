#pragma once

// The languages offered wherever a language is chosen (deck languages,
// practice task language, external sources): three-letter ISO 639-2 codes with
// their English names, in the order the choice lists show them.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace mivor::core {

struct LanguageRow {
    // The ISO 639-2 code (the terminology code where the standard has two);
    // one row holds the range "qaa-qtz".
    std::string_view code;
    // The English name shown to the user.
    std::string_view name;
    // The ISO 639-1 code, where the language has one.
    std::optional<std::string_view> shortCode;
    // The language's edition of the online dictionary used as an external
    // source, where there is one.
    std::optional<std::string_view> wiktionarySubdomain;
};

// All 487 rows, ordered by name ignoring case. The storage is static; the
// views stay valid for the program's lifetime. Any thread.
std::span<const LanguageRow> languageTable();

// Code to name for every row of the table. Built once; any thread.
const std::unordered_map<std::string_view, std::string_view>& languageNames();

// The codes of the table. Built once; any thread.
const std::unordered_set<std::string_view>& standardLanguageCodes();

// True exactly when `code` is a code of the table; case-sensitive, so "ENG"
// and "en" are not standard.
bool isStandardLanguage(std::string_view code);

// The label of a language in choice lists: "eng - English".
std::string formatLanguageOption(std::string_view code, std::string_view name);

}  // namespace mivor::core
