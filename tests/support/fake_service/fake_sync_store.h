#pragma once

// The fake service's synchronisation store: decks, phrases and monthly
// statistics with their service versions, and the pull and push endpoints
// over them.
//
// Every stored change takes the next number of one change sequence; a pull
// lists the objects whose sequence lies after the cursor ("updated_after"),
// in sequence order, `limit` to a page, with "nextUpdatedAfter" = the last
// listed sequence. A push is accepted when its base version equals the stored
// version (0 for an object the store does not hold); the object is then
// stored with version + 1 and "updatedAt" = the injected clock's now. A
// monthly statistic whose (deck, month) is held under another id conflicts
// with that row. Messages are kept as the JSON objects the client sent, with
// int64 members written back as decimal texts. Thread-safe.

#include "core/clock.h"
#include "support/fake_service/fake_http.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mivor::test {

enum class SyncKind { Deck, Phrase, MonthlyStat };

struct StoredSyncObject {
    SyncKind kind;
    std::string uuid;
    std::int64_t version;
    std::int64_t sequence;
    // The message itself (a Deck, Phrase or PersistedMonthlyStat).
    FakeJson message;
};

// Faults of the pull endpoint; all off by default.
struct PullKnobs {
    // Leave out "nextUpdatedAfter" (with hasNext the client must refuse it).
    bool omitCursor = false;
    // Every page says "hasNext": true; an empty page moves the cursor on by 1.
    bool endlessPages = false;
    // An extra member "surpriseField" inside the first object's message, or
    // at the top level when the page is empty.
    bool unknownMember = false;
    // An extra SyncObject with none of its three members, after the others.
    bool emptyCase = false;
    // Every key in snake_case ("next_updated_after", "deck_uuid").
    bool snakeCase = false;
    // Content-Type "text/plain" (no charset) instead of application/json.
    bool textPlain = false;
};

// A verdict the push endpoint gives instead of its own. Other than ACCEPTED
// (stored regardless of versions) and CONFLICT (with the stored object), the
// item is not stored.
struct ForcedPushResult {
    std::string status{};  // a PushItemStatus name, or any text for a bad one
    std::optional<std::string> errorMessage{};
    int times = -1;  // how many items it decides; -1: all
};

// Faults of the push endpoint; all off by default.
struct PushKnobs {
    std::map<std::string, ForcedPushResult> byMutation{};  // by mutationUuid
    std::optional<ForcedPushResult> forAll{};              // items not in byMutation
    std::set<std::string> droppedResults{};     // mutation ids whose result is left out
    std::set<std::string> duplicatedResults{};  // mutation ids whose result comes twice
    std::vector<FakeJson> extraResults{};       // appended as they are (e.g. unknown ids)
    bool conflictWithoutObject = false;       // CONFLICT without "currentServerObject"
};

class FakeSyncStore {
public:
    explicit FakeSyncStore(const core::Clock& clock);

    // Stores a message as the service's current state of that object, under
    // the next change sequence, which it returns. Its version is the message's
    // "version" (number or text; 1 when absent), written back as text; all
    // other members stay as given. Throws std::invalid_argument when the
    // message lacks its id member.
    std::int64_t put(SyncKind kind, FakeJson message);
    std::optional<StoredSyncObject> get(SyncKind kind, const std::string& uuid) const;
    // Every stored object in change order.
    std::vector<StoredSyncObject> objects() const;
    // The sequence of the newest change; 0 for an empty store.
    std::int64_t lastSequence() const;

    void setPullKnobs(PullKnobs knobs);
    void setPushKnobs(PushKnobs knobs);

    // GET /v1/sync/pull?limit=n[&updated_after=sequence]
    FakeResponse pull(const FakeRequest& request);
    // POST /v1/sync/push with a PushRequest.
    FakeResponse push(const FakeRequest& request);

private:
    using Key = std::pair<SyncKind, std::string>;

    std::int64_t storeLocked(SyncKind kind, std::string uuid, std::int64_t version, FakeJson message);
    FakeJson pushOneLocked(const FakeJson& item);
    std::optional<ForcedPushResult> takeForcedLocked(const std::string& mutationUuid);
    const StoredSyncObject* statOfDeckMonthLocked(const FakeJson& stat, const std::string& uuid) const;

    const core::Clock& m_clock;
    mutable std::mutex m_mutex;
    std::map<Key, StoredSyncObject> m_objects;
    std::map<std::int64_t, Key> m_bySequence;
    std::int64_t m_lastSequence = 0;
    PullKnobs m_pullKnobs;
    PushKnobs m_pushKnobs;
};

// "deck", "phrase" or "persistedMonthlyStat": the SyncObject and PushItem
// member of a kind.
const char* syncMemberName(SyncKind kind);
// "deckUuid", "phraseUuid" or "persistedMonthlyStatUuid".
const char* syncIdName(SyncKind kind);

}  // namespace mivor::test
