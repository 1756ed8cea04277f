#pragma once

// The hosts of the external web sources, the only hosts a link may open
// (every link is https). The encyclopedia and the wiktionary are reached
// through a language edition: a first label taken from the language table
// (or "en"), then the domain below.

namespace mivor::ui {

inline constexpr const char* kWebSearchHost = "www.google.com";
inline constexpr const char* kTranslationHost = "translate.google.com";
inline constexpr const char* kEncyclopediaDomain = "wikipedia.org";
inline constexpr const char* kWiktionaryDomain = "wiktionary.org";
inline constexpr const char* kNgramViewerHost = "books.google.com";
// The encyclopedia edition when the source language names none.
inline constexpr const char* kDefaultEncyclopediaEdition = "en";

}  // namespace mivor::ui
