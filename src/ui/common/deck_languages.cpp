/*
 * Any exception from reading the stored list turns into the caller's fallback.
 */
#include "ui/common/deck_languages.h"

#include <utility>

namespace mivor::ui {

std::vector<std::string> targetLanguagesOr(const db::Deck& deck, std::vector<std::string> fallback) {
    try {
        return deck.targetLanguageList();
    } catch (...) {
        return fallback;
    }
}

}  // namespace mivor::ui
