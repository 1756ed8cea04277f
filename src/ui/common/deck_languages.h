#pragma once

// A deck's target languages for the interface, where a malformed stored list
// must not throw out of a slot or a widget: it reads as a fallback the
// caller picks. The backend reads the list through Deck::targetLanguageList,
// whose failure fails the request.

#include "database/rows/deck.h"

#include <string>
#include <vector>

namespace mivor::ui {

// The deck's target languages in stored order, or `fallback` when the stored
// text is not a JSON array of texts. Throws nothing but bad_alloc.
std::vector<std::string> targetLanguagesOr(const db::Deck& deck, std::vector<std::string> fallback);

}  // namespace mivor::ui
