/*
 * Keeps, per deck, a map from (historyType text, content, cue) to the latest item; put and submit
 * feed it through mergeLocked, and items and retrieve read it through itemsLocked. Every public
 * call holds m_mutex for its whole read or merge, and the *Locked helpers assume it is held.
 */
#include "support/fake_service/fake_input_history.h"

#include <algorithm>
#include <stdexcept>

namespace mivor::test {

void FakeInputHistory::put(const std::string& deckUuid, const FakeJson& item) {
    std::lock_guard lock(m_mutex);
    try {
        mergeLocked(deckUuid, item);
    } catch (const FakeBadRequest& e) {
        // Test-side callers get std::invalid_argument in place of the endpoint exception.
        throw std::invalid_argument(e.what());
    }
}

std::vector<FakeJson> FakeInputHistory::items(const std::string& deckUuid) const {
    std::lock_guard lock(m_mutex);
    return itemsLocked(deckUuid);
}

FakeResponse FakeInputHistory::submit(const FakeRequest& request) {
    const FakeJson body = parseJsonObject(request.body);
    const auto deckUuid = stringMember(body, "deckUuid");
    const FakeJson* items = findMember(body, "items");
    if (items != nullptr && !items->is_array()) {
        throw FakeBadRequest("items is not a list");
    }
    std::lock_guard lock(m_mutex);
    if (items != nullptr) {
        for (const FakeJson& item : *items) {
            if (!item.is_object()) {
                throw FakeBadRequest("a history item is not an object");
            }
            const auto itemDeck = stringMember(item, "deckUuid");
            // A deckUuid on the request overrides each item's own; the item's deckUuid decides
            // only when the request has none.
            const auto deck = deckUuid ? deckUuid : itemDeck;
            if (!deck) {
                throw FakeBadRequest("deckUuid is required");
            }
            // Items are merged one by one, so if a later item throws, the earlier ones stay
            // merged.
            mergeLocked(*deck, item);
        }
    }
    return FakeResponse::json(200, FakeJson::object());
}

FakeResponse FakeInputHistory::retrieve(const FakeRequest& request) const {
    const auto deckUuid = request.queryValue("deck_uuid");
    if (!deckUuid) {
        throw FakeBadRequest("deck_uuid is required");
    }
    std::lock_guard lock(m_mutex);
    FakeJson answer{{"deckUuid", *deckUuid}};
    const auto items = itemsLocked(*deckUuid);
    // An empty or unknown deck answers only its deckUuid, with no "items" member.
    if (!items.empty()) {
        answer["items"] = items;
    }
    return FakeResponse::json(200, answer);
}

void FakeInputHistory::mergeLocked(const std::string& deckUuid, const FakeJson& item) {
    const FakeJson* type = findMember(item, "historyType");
    // historyType is keyed by its JSON text, so the same type given as a string and as a number
    // makes two different keys; absent members key as empty text.
    Key key{type == nullptr ? std::string() : dumpJson(*type),
            stringMember(item, "content").value_or(""), stringMember(item, "cue").value_or("")};
    const std::int64_t updatedAt = int64Member(item, "updatedAt").value_or(0);
    FakeJson stored = item;
    // The stored copy keeps one spelling: a snake_case updated_at is replaced by "updatedAt" as
    // decimal text. An item without it is stored unchanged and ranks at 0.
    if (findMember(item, "updatedAt") != nullptr) {
        stored.erase("updated_at");
        stored["updatedAt"] = std::to_string(updatedAt);
    }
    auto& deck = m_decks[deckUuid];
    const auto found = deck.find(key);
    // All members are read before the deck is touched, so a throwing item changes nothing. Only a
    // strictly newer time replaces: with 5 held, an incoming 5 is ignored and an incoming 6 wins.
    if (found == deck.end() || updatedAt > found->second.updatedAt) {
        deck.insert_or_assign(std::move(key), Entry{updatedAt, std::move(stored)});
    }
}

std::vector<FakeJson> FakeInputHistory::itemsLocked(const std::string& deckUuid) const {
    std::vector<const Entry*> entries;
    if (const auto deck = m_decks.find(deckUuid); deck != m_decks.end()) {
        for (const auto& [key, entry] : deck->second) {
            entries.push_back(&entry);
        }
    }
    // Map order is key order, and stable_sort by updatedAt keeps that order among equal times.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry* a, const Entry* b) { return a->updatedAt < b->updatedAt; });
    std::vector<FakeJson> list;
    for (const Entry* entry : entries) {
        list.push_back(entry->item);
    }
    return list;
}

}  // namespace mivor::test
