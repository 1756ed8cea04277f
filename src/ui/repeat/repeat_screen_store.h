#pragma once

// What the review screen keeps for the whole run of the application, across
// leaving and re-entering it: the deck of its last full load, the action card
// shown last, the word-lookup cache and the dictionary order it was made
// under. Together with CurrentChallenge (the
// phrase shown) this lets a screen entered again on the same deck show the
// same phrase without a new draw. Only review screens write it. Interface
// thread only.

#include "application/workers/dto/dict_dto.h"
#include "ui/repeat/repeat_action_card.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {

// The dictionary lookups of the review screen, kept while the screen is
// left: per dictionary uuid, the articles per lookup key (the word keys the
// service returned, or the whole phrase text of a phrase lookup), in the
// order they came.
struct RepeatLookupCache {
    std::map<std::string, app::ArticleMap> byDictionary;

    // The dictionary's entry, or null.
    const app::ArticleMap* entry(const std::string& dictionaryUuid) const;
    // The dictionary's entry, made empty when absent.
    app::ArticleMap& entryFor(const std::string& dictionaryUuid);
    // Whether the dictionary's entry holds `key`.
    bool holds(const std::string& dictionaryUuid, const std::string& key) const;
    // Whether the dictionary's entry holds a key other than `key`.
    bool holdsOtherThan(const std::string& dictionaryUuid, const std::string& key) const;
    // Stores the articles under the key in the dictionary's entry,
    // replacing what the key held.
    void put(const std::string& dictionaryUuid, const std::string& key, dict::v1::ArticleList articles);
};

struct RepeatScreenStore {
    std::optional<std::string> sharedPhraseDeckUuid;
    std::optional<RepeatActionCard> sharedActionCard;
    // The same cache object as the screen's while a lookup has stored
    // something.
    std::shared_ptr<RepeatLookupCache> sharedLookupCache;
    // The dictionary order of the deck the cache belongs to, as last loaded.
    // A screen starts from it, so that finding the same order again on
    // re-entry keeps the cache.
    std::optional<std::vector<std::string>> sharedDictionaryOrder;

    // The one store of the application.
    static RepeatScreenStore& instance();

    // An answer of `phraseUuid` was stored: when CurrentChallenge still holds
    // that phrase it is forgotten, with the action card and the lookup cache
    // of its draw, so that the next entry draws anew instead of asking it
    // again. The deck of the last full load stays.
    void forgetAnswered(const std::string& phraseUuid);

    // Forgets everything, the current phrase of CurrentChallenge and the
    // answers on their way included, as at the application's start. For
    // tests.
    static void reset();
};

}  // namespace mivor::ui
