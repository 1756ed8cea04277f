#pragma once

// The fake service's input-history store: per deck, one TextHistoryItem per
// (historyType, content, cue), the one with the greatest "updatedAt" winning
// (an equal time keeps the item already held). Thread-safe.

#include "support/fake_service/fake_http.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace mivor::test {

class FakeInputHistory {
public:
    // Merges one TextHistoryItem into the deck's store as a submit would.
    // Throws std::invalid_argument for an item whose members cannot be read.
    void put(const std::string& deckUuid, const FakeJson& item);
    // The deck's items in the order retrieve answers them: by "updatedAt",
    // then by key.
    std::vector<FakeJson> items(const std::string& deckUuid) const;

    // POST /v1/input-history/submit with a SubmitHistoryRequest.
    FakeResponse submit(const FakeRequest& request);
    // GET /v1/input-history/retrieve?deck_uuid=...
    FakeResponse retrieve(const FakeRequest& request) const;

private:
    using Key = std::tuple<std::string, std::string, std::string>;
    struct Entry {
        std::int64_t updatedAt;
        FakeJson item;
    };

    void mergeLocked(const std::string& deckUuid, const FakeJson& item);
    std::vector<FakeJson> itemsLocked(const std::string& deckUuid) const;

    mutable std::mutex m_mutex;
    std::map<std::string, std::map<Key, Entry>> m_decks;
};

}  // namespace mivor::test
