/*
 * Implements the lookup cache as per-dictionary lists searched key by key, and the one
 * process-wide store with its two ways of forgetting. Reads go through entry(), which never
 * creates, so holds() on an unseen dictionary answers false without adding it; entryFor() and
 * put() create an empty entry on demand. forgetAnswered() clears state only for the phrase still
 * current, while reset() replaces the whole store.
 */
#include "ui/repeat/repeat_screen_store.h"

#include "ui/common/current_challenge.h"
#include "ui/repeat/repeat_answers_in_flight.h"

#include <algorithm>
#include <utility>

namespace mivor::ui {

const app::ArticleMap* RepeatLookupCache::entry(const std::string& dictionaryUuid) const {
    const auto found = byDictionary.find(dictionaryUuid);
    return found == byDictionary.end() ? nullptr : &found->second;
}

// operator[] inserts an empty ArticleMap, so entry() afterwards is non-null even when no article
// was stored.
app::ArticleMap& RepeatLookupCache::entryFor(const std::string& dictionaryUuid) {
    return byDictionary[dictionaryUuid];
}

bool RepeatLookupCache::holds(const std::string& dictionaryUuid, const std::string& key) const {
    const app::ArticleMap* articles = entry(dictionaryUuid);
    return articles != nullptr && std::any_of(articles->begin(), articles->end(),
                                              [&key](const auto& pair) { return pair.first == key; });
}

// False for an empty entry or when every key equals `key`: keys {"a"} asked with "a" give false,
// {"a","b"} give true.
bool RepeatLookupCache::holdsOtherThan(const std::string& dictionaryUuid, const std::string& key) const {
    const app::ArticleMap* articles = entry(dictionaryUuid);
    return articles != nullptr && std::any_of(articles->begin(), articles->end(),
                                              [&key](const auto& pair) { return pair.first != key; });
}

void RepeatLookupCache::put(const std::string& dictionaryUuid, const std::string& key,
                            dict::v1::ArticleList articles) {
    app::ArticleMap& target = entryFor(dictionaryUuid);
    // The linear scan keeps arrival order, and a repeated key replaces its articles in place
    // instead of adding a duplicate pair.
    for (auto& pair : target) {
        if (pair.first == key) {
            pair.second = std::move(articles);
            return;
        }
    }
    target.emplace_back(key, std::move(articles));
}

RepeatScreenStore& RepeatScreenStore::instance() {
    static RepeatScreenStore store;
    return store;
}

void RepeatScreenStore::forgetAnswered(const std::string& phraseUuid) {
    const auto& current = CurrentChallenge::current();
    // An answer for any other phrase leaves the current draw, its card and its cache untouched.
    if (!current || current->phraseUuid != phraseUuid) {
        return;
    }
    CurrentChallenge::setCurrent(std::nullopt);
    sharedActionCard.reset();
    sharedLookupCache.reset();
}

void RepeatScreenStore::reset() {
    instance() = RepeatScreenStore{};
    CurrentChallenge::setCurrent(std::nullopt);
    RepeatAnswersInFlight::instance().clear();
}

}  // namespace mivor::ui
