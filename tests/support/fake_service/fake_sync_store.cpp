/*
 * Keeps the fake's sync objects in memory and answers the pull and push endpoints. Objects are
 * keyed by kind and uuid in m_objects, while m_bySequence maps each object's latest write sequence
 * to its key, so every put or accepted push moves the object to the end of that order and pull
 * pages walk it after a cursor. Push decides each item in turn: a forced result from the push
 * knobs first, then a clash with another monthly stat of the same deck and month, then a check of
 * baseVersion against the held version. One mutex guards objects, sequences and knobs, and the
 * *Locked helpers expect it held.
 */
#include "support/fake_service/fake_sync_store.h"

#include <array>
#include <charconv>
#include <stdexcept>

namespace mivor::test {

namespace {

// Order matters: pushOneLocked takes the first of these members it finds in an item, so an item
// carrying both "deck" and "phrase" is treated as a deck.
constexpr std::array kKinds = {SyncKind::Deck, SyncKind::Phrase, SyncKind::MonthlyStat};
constexpr int kDefaultPageSize = 100;

constexpr const char* kAccepted = "PUSH_ITEM_STATUS_ACCEPTED";
constexpr const char* kConflict = "PUSH_ITEM_STATUS_CONFLICT";
constexpr const char* kValidationError = "PUSH_ITEM_STATUS_VALIDATION_ERROR";

// Accepts the whole text as a base-10 integer or nothing: "", "12x" and out-of-range values throw
// FakeBadRequest, so the endpoint answers a bad request; a leading '-' parses, which is why pull
// checks the limit's sign itself.
std::int64_t parseQueryInt64(const std::string& text, const char* name) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw FakeBadRequest(std::string(name) + " is not an integer: " + text);
    }
    return value;
}

// Builds one push result; "errorMessage" appears only when given, as a protocol-buffers JSON
// writer leaves unset fields out.
FakeJson resultHead(const std::string& mutationUuid, const std::string& status,
                    const std::optional<std::string>& errorMessage) {
    FakeJson result{{"mutationUuid", mutationUuid}, {"status", status}};
    if (errorMessage) {
        result["errorMessage"] = *errorMessage;
    }
    return result;
}

}  // namespace

// Member name under which an object of this kind sits in pull objects and push items; an
// out-of-enum value gets "".
const char* syncMemberName(SyncKind kind) {
    switch (kind) {
        case SyncKind::Deck:
            return "deck";
        case SyncKind::Phrase:
            return "phrase";
        case SyncKind::MonthlyStat:
            return "persistedMonthlyStat";
    }
    return "";
}

const char* syncIdName(SyncKind kind) {
    switch (kind) {
        case SyncKind::Deck:
            return "deckUuid";
        case SyncKind::Phrase:
            return "phraseUuid";
        case SyncKind::MonthlyStat:
            return "persistedMonthlyStatUuid";
    }
    return "";
}

FakeSyncStore::FakeSyncStore(const core::Clock& clock) : m_clock(clock) {}

// Seeding path for tests: a malformed id or version is a test mistake, so it surfaces as
// std::invalid_argument rather than FakeBadRequest. A missing version means 1, and no "updatedAt"
// is added. Returns the new sequence, replacing any object of the same kind and uuid.
std::int64_t FakeSyncStore::put(SyncKind kind, FakeJson message) {
    std::optional<std::string> uuid;
    std::int64_t version = 1;
    try {
        uuid = stringMember(message, syncIdName(kind));
        version = int64Member(message, "version").value_or(1);
    } catch (const FakeBadRequest& e) {
        throw std::invalid_argument(e.what());
    }
    if (!uuid) {
        throw std::invalid_argument(std::string("message lacks ") + syncIdName(kind));
    }
    std::lock_guard lock(m_mutex);
    return storeLocked(kind, *uuid, version, std::move(message));
}

std::optional<StoredSyncObject> FakeSyncStore::get(SyncKind kind, const std::string& uuid) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_objects.find(Key{kind, uuid});
    if (found == m_objects.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Oldest write first; at() cannot throw, since every sequence entry names a stored key.
std::vector<StoredSyncObject> FakeSyncStore::objects() const {
    std::lock_guard lock(m_mutex);
    std::vector<StoredSyncObject> list;
    for (const auto& [sequence, key] : m_bySequence) {
        list.push_back(m_objects.at(key));
    }
    return list;
}

std::int64_t FakeSyncStore::lastSequence() const {
    std::lock_guard lock(m_mutex);
    return m_lastSequence;
}

void FakeSyncStore::setPullKnobs(PullKnobs knobs) {
    std::lock_guard lock(m_mutex);
    m_pullKnobs = knobs;
}

void FakeSyncStore::setPushKnobs(PushKnobs knobs) {
    std::lock_guard lock(m_mutex);
    m_pushKnobs = std::move(knobs);
}

// The cursor is a write sequence and upper_bound lists only later writes. Example: sequences 1 to
// 5, limit=2, updated_after=2 lists 3 and 4 with nextUpdatedAfter "4" and hasNext true;
// updated_after=5 lists nothing, echoes "5" and leaves hasNext out.
FakeResponse FakeSyncStore::pull(const FakeRequest& request) {
    const auto limitText = request.queryValue("limit");
    const std::int64_t limit = limitText ? parseQueryInt64(*limitText, "limit") : kDefaultPageSize;
    if (limit <= 0) {
        throw FakeBadRequest("limit must be positive");
    }
    const auto cursorText = request.queryValue("updated_after");
    const std::optional<std::int64_t> cursor =
        cursorText ? std::optional(parseQueryInt64(*cursorText, "updated_after")) : std::nullopt;

    std::lock_guard lock(m_mutex);
    FakeJson objects = FakeJson::array();
    auto next = cursor ? m_bySequence.upper_bound(*cursor) : m_bySequence.begin();
    std::optional<std::int64_t> lastListed;
    for (; next != m_bySequence.end() && static_cast<std::int64_t>(objects.size()) < limit; ++next) {
        const StoredSyncObject& stored = m_objects.at(next->second);
        objects.push_back(FakeJson{{syncMemberName(stored.kind), stored.message}});
        lastListed = stored.sequence;
    }
    bool hasNext = next != m_bySequence.end();
    // With nothing listed the client's own cursor is echoed, or none when it sent none.
    std::optional<std::int64_t> nextCursor = lastListed ? lastListed : cursor;
    // Pages never end: on an empty page the cursor still moves by one, so updated_after=7 answers
    // "8" and no cursor answers "1".
    if (m_pullKnobs.endlessPages) {
        hasNext = true;
        if (!lastListed) {
            nextCursor = cursor.value_or(0) + 1;
        }
    }
    if (m_pullKnobs.omitCursor) {
        nextCursor.reset();
    }
    // Added after lastListed is set, so the object with no member set never moves the cursor.
    if (m_pullKnobs.emptyCase) {
        objects.push_back(FakeJson::object());
    }

    // Written as a protocol-buffers JSON writer does: a repeated field with no
    // elements and a false bool are left out.
    FakeJson page = FakeJson::object();
    if (!objects.empty()) {
        page["objects"] = objects;
    }
    if (nextCursor) {
        page["nextUpdatedAfter"] = std::to_string(*nextCursor);
    }
    if (hasNext) {
        page["hasNext"] = true;
    }
    // begin().value() is the message inside the first object's wrapper, so the unknown field sits
    // at the object's level; with nothing listed it goes on the page.
    if (m_pullKnobs.unknownMember) {
        if (lastListed) {
            FakeJson& firstObject = page["objects"][0];
            firstObject.begin().value()["surpriseField"] = true;
        } else {
            page["surpriseField"] = true;
        }
    }
    // Done last so the surprise field and every other key are converted alike.
    if (m_pullKnobs.snakeCase) {
        page = withSnakeCaseKeys(page);
    }
    FakeResponse response = FakeResponse::json(200, page);
    if (m_pullKnobs.textPlain) {
        response.contentType = "text/plain";
    }
    return response;
}

// A missing "items" is an empty push and answers "{}". Each item is stored before the knobs decide
// its answer, so a dropped result loses only the answer, and a later non-object item throws while
// earlier items keep their effect.
FakeResponse FakeSyncStore::push(const FakeRequest& request) {
    const FakeJson body = parseJsonObject(request.body);
    const FakeJson* items = findMember(body, "items");
    if (items != nullptr && !items->is_array()) {
        throw FakeBadRequest("items is not a list");
    }
    std::lock_guard lock(m_mutex);
    FakeJson results = FakeJson::array();
    if (items != nullptr) {
        for (const FakeJson& item : *items) {
            if (!item.is_object()) {
                throw FakeBadRequest("a push item is not an object");
            }
            const std::string mutationUuid = stringMember(item, "mutationUuid").value_or("");
            FakeJson result = pushOneLocked(item);
            if (m_pushKnobs.droppedResults.count(mutationUuid) != 0) {
                continue;
            }
            if (m_pushKnobs.duplicatedResults.count(mutationUuid) != 0) {
                results.push_back(result);
            }
            results.push_back(std::move(result));
        }
    }
    for (const FakeJson& extra : m_pushKnobs.extraResults) {
        results.push_back(extra);
    }
    FakeJson answer = FakeJson::object();
    if (!results.empty()) {
        answer["results"] = std::move(results);
    }
    return FakeResponse::json(200, answer);
}

// Erasing the old sequence keeps exactly one m_bySequence entry per key; the version is written as
// decimal text, as int64 is in the service's JSON, and sequences start at 1.
std::int64_t FakeSyncStore::storeLocked(SyncKind kind, std::string uuid, std::int64_t version,
                                        FakeJson message) {
    const Key key{kind, uuid};
    const auto existing = m_objects.find(key);
    if (existing != m_objects.end()) {
        m_bySequence.erase(existing->second.sequence);
    }
    message["version"] = std::to_string(version);
    const std::int64_t sequence = ++m_lastSequence;
    m_objects.insert_or_assign(key, StoredSyncObject{kind, std::move(uuid), version, sequence,
                                                     std::move(message)});
    m_bySequence[sequence] = key;
    return sequence;
}

FakeJson FakeSyncStore::pushOneLocked(const FakeJson& item) {
    const std::string mutationUuid = stringMember(item, "mutationUuid").value_or("");
    // A missing baseVersion counts as 0, which never matches a held object, since held versions
    // start at 1.
    const std::int64_t baseVersion = int64Member(item, "baseVersion").value_or(0);

    std::optional<SyncKind> kind;
    const FakeJson* object = nullptr;
    for (const SyncKind candidate : kKinds) {
        if (const FakeJson* member = findMember(item, syncMemberName(candidate))) {
            kind = candidate;
            object = member;
            break;
        }
    }
    if (!kind || !object->is_object()) {
        return resultHead(mutationUuid, kValidationError, "PushItem carries no object");
    }
    const auto uuid = stringMember(*object, syncIdName(*kind));
    if (!uuid) {
        return resultHead(mutationUuid, kValidationError,
                          std::string("object lacks ") + syncIdName(*kind));
    }

    const auto current = m_objects.find(Key{*kind, *uuid});
    const StoredSyncObject* held = current == m_objects.end() ? nullptr : &current->second;
    // Only for monthly stats: another stat, with a different uuid, of the same deck and month.
    const StoredSyncObject* sameMonth =
        *kind == SyncKind::MonthlyStat ? statOfDeckMonthLocked(*object, *uuid) : nullptr;

    // Ignores baseVersion: the new version is the held one plus one, or 1 when new, so held
    // version 3 becomes 4. "updatedAt" is the test clock's time, stored in the message and echoed
    // in the result.
    const auto accept = [&](const std::optional<std::string>& errorMessage) {
        const std::int64_t version = held == nullptr ? 1 : held->version + 1;
        const std::string updatedAt = std::to_string(m_clock.now());
        FakeJson message = *object;
        message["updatedAt"] = updatedAt;
        storeLocked(*kind, *uuid, version, std::move(message));
        FakeJson result = resultHead(mutationUuid, kAccepted, errorMessage);
        result["version"] = std::to_string(version);
        result["updatedAt"] = updatedAt;
        return result;
    };
    // Reports the row's version and "updatedAt"; a forced conflict on an object the store lacks
    // gets only the head.
    const auto conflict = [&](const StoredSyncObject* row,
                              const std::optional<std::string>& errorMessage) {
        FakeJson result = resultHead(mutationUuid, kConflict, errorMessage);
        if (row != nullptr) {
            result["version"] = std::to_string(row->version);
            if (const auto updatedAt = int64Member(row->message, "updatedAt")) {
                result["updatedAt"] = std::to_string(*updatedAt);
            }
            if (!m_pushKnobs.conflictWithoutObject) {
                result["currentServerObject"] = FakeJson{{syncMemberName(row->kind), row->message}};
            }
        }
        return result;
    };

    // A forced result comes before every other check: a forced accept stores even with a stale
    // base or a same-month clash, and any status other than accepted or conflict stores nothing.
    if (const auto forced = takeForcedLocked(mutationUuid)) {
        if (forced->status == kAccepted) {
            return accept(forced->errorMessage);
        }
        if (forced->status == kConflict) {
            return conflict(sameMonth != nullptr ? sameMonth : held, forced->errorMessage);
        }
        return resultHead(mutationUuid, forced->status, forced->errorMessage);
    }
    // A same-month clash is a conflict whatever the versions say.
    if (sameMonth != nullptr) {
        return conflict(sameMonth, std::nullopt);
    }
    // An object the store does not hold is new: accepted as version 1 whatever
    // base it claims, since there is no current object to conflict with.
    if (held == nullptr || held->version == baseVersion) {
        // Held version 3 with baseVersion 3 is accepted as 4; baseVersion 2 conflicts and reports
        // 3.
        return accept(std::nullopt);
    }
    return conflict(held, std::nullopt);
}

// A result set for this mutation wins over forAll; times 0 means spent and is skipped, a negative
// count never runs out, and a positive one counts down, so times=2 forces the next two pushes of
// that mutation only. Returns a copy.
std::optional<ForcedPushResult> FakeSyncStore::takeForcedLocked(const std::string& mutationUuid) {
    ForcedPushResult* forced = nullptr;
    const auto byMutation = m_pushKnobs.byMutation.find(mutationUuid);
    if (byMutation != m_pushKnobs.byMutation.end() && byMutation->second.times != 0) {
        forced = &byMutation->second;
    } else if (m_pushKnobs.forAll && m_pushKnobs.forAll->times != 0) {
        forced = &*m_pushKnobs.forAll;
    }
    if (forced == nullptr) {
        return std::nullopt;
    }
    if (forced->times > 0) {
        --forced->times;
    }
    return *forced;
}

// Linear scan. A missing deckUuid or month compares as absent on both sides, so two stats that
// both lack a month match.
const StoredSyncObject* FakeSyncStore::statOfDeckMonthLocked(const FakeJson& stat,
                                                             const std::string& uuid) const {
    const auto deck = stringMember(stat, "deckUuid");
    const auto month = stringMember(stat, "month");
    for (const auto& [key, stored] : m_objects) {
        if (stored.kind == SyncKind::MonthlyStat && stored.uuid != uuid &&
            stringMember(stored.message, "deckUuid") == deck &&
            stringMember(stored.message, "month") == month) {
            return &stored;
        }
    }
    return nullptr;
}

}  // namespace mivor::test
