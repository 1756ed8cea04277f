/*
 * Merges a local deck, phrase or monthly-statistic row with the service's copy of the same object
 * and returns the row to store. For decks and phrases, differing texts are joined, creation and
 * repeat times take the earlier value, and deletion and update times take the later. A statistic
 * takes the larger of each count. Every merged row carries the server's version. Answer histories
 * are re-encoded as ages against the later last-answered time and merged newest first. The helpers
 * hold no state, so the merges need no particular call order.
 */
#include "protocol/sync/conflict_resolution.h"

#include "core/languages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace mivor::protocol {

namespace {

namespace wire = mivor::sync::v1;

// Example: names "Verbs" and "Verben" merge to "Verbs | Verben", with the local text first.
constexpr const char* kJoiner = " | ";
constexpr std::size_t kMaxJoinedLanguageBytes = 64;
// 0000-01-01T00:00:00Z: every server time, even 0, is after it.
constexpr core::UtcMicros kYearZero = -62167219200LL * 1000000LL;
// This is the bit that ageBits clears. markedWrong sets it, and flipped toggles it to test whether
// two entries differ only there.
constexpr std::uint8_t kWrongBit = 0x80;

// Equal texts are kept once, so a field both sides agree on is not doubled.
std::string textJoin(const std::string& local, const std::string& server) {
    if (local == server) {
        return local;
    }
    return local + kJoiner + server;
}

core::UtcMicros earliest(core::UtcMicros local, core::UtcMicros server) {
    return local < server ? local : server;
}

// An absent time loses to a present one, so a deletion made on either side survives the merge.
std::optional<core::UtcMicros> latest(std::optional<core::UtcMicros> first,
                                      std::optional<core::UtcMicros> second) {
    if (!first) {
        return second;
    }
    if (!second) {
        return first;
    }
    return *first > *second ? first : second;
}

template <class Message>
std::optional<core::UtcMicros> optionalTime(bool present, const Message& value) {
    return present ? std::optional<core::UtcMicros>(value) : std::nullopt;
}

std::string jsonArrayText(const std::vector<std::string>& list) {
    return nlohmann::json(list).dump();
}

// Two different standard languages keep the local one. Otherwise the join is used only while it
// fits kMaxJoinedLanguageBytes, and the local value is used if it does not.
std::string mergeSourceLanguage(const std::string& local, const std::string& server) {
    if (local == server) {
        return local;
    }
    if (core::isStandardLanguage(local) && core::isStandardLanguage(server)) {
        return local;
    }
    std::string joined = textJoin(local, server);
    return joined.size() <= kMaxJoinedLanguageBytes ? joined : local;
}

// An absent local update time counts as kYearZero, so any server time, even 0, is newer. The newer
// side's list wins when it is non-empty, and ["eng"] is used otherwise. The local text is returned
// as stored, and it is only parsed when the server is not newer.
std::string mergeTargetLanguages(const db::Deck& local, const wire::Deck& server) {
    const core::UtcMicros localUpdated = local.updatedAt.value_or(kYearZero);
    const core::UtcMicros serverUpdated = server.updated_at();
    if (serverUpdated > localUpdated) {
        if (server.target_languages_size() > 0) {
            return jsonArrayText({server.target_languages().begin(), server.target_languages().end()});
        }
    } else if (!local.targetLanguageList().empty()) {
        return local.targetLanguages;
    }
    return jsonArrayText({"eng"});
}

void requirePlainText(wire::MimeType type, const std::string& field, const std::string& phraseUuid) {
    if (type != wire::MIME_TYPE_TEXT_PLAIN) {
        throw UnresolvableConflictException(field + " conflict for phrase " + phraseUuid +
                                            ": local=" + wire::MimeType_Name(wire::MIME_TYPE_TEXT_PLAIN) +
                                            " server=" + wire::MimeType_Name(type));
    }
}

// The server's deck wins only when it has an update time and the local row has none or an older
// one. A tie keeps the local deck.
std::string mergePhraseDeck(const db::Phrase& local, const wire::Phrase& server) {
    if (!server.has_updated_at()) {
        return local.deckUuid;
    }
    if (!local.updatedAt || server.updated_at() > *local.updatedAt) {
        return server.deck_uuid();
    }
    return local.deckUuid;
}

using Entries = std::vector<core::AnswerEntry>;

// Each side is decoded against its own last-answered time and re-encoded against the shared
// reference, so the two-byte entries of both sides compare on one scale.
Entries entriesAgainst(const core::AnswerHistoryBlob& history, core::UtcMicros lastAnsweredAt,
                       core::UtcMicros reference) {
    Entries entries;
    for (const core::Answer& answer : core::decodeAnswerHistory(history, lastAnsweredAt)) {
        entries.push_back(core::timestampToFloat16Days(answer.timestamp, reference, answer.correct));
    }
    return entries;
}

// The age with the sign cleared; for non-negative binary16 values the bit
// pattern orders like the number, so the raw bits compare correctly.
std::uint16_t ageBits(core::AnswerEntry entry) {
    return static_cast<std::uint16_t>(((entry[0] & 0x7F) << 8) | entry[1]);
}

core::AnswerEntry flipped(core::AnswerEntry entry) {
    entry[0] = static_cast<std::uint8_t>(entry[0] ^ kWrongBit);
    return entry;
}

core::AnswerEntry markedWrong(core::AnswerEntry entry) {
    entry[0] = static_cast<std::uint8_t>(entry[0] | kWrongBit);
    return entry;
}

}  // namespace

UnresolvableConflictException::UnresolvableConflictException(std::string message)
    : core::Error("UnresolvableConflictException: " + message, message) {}

// The server's updated_at is taken as present even when it is unset, unlike in the phrase merge.
db::Deck mergeDeckConflict(const db::Deck& local, const wire::Deck& server) {
    db::Deck merged;
    merged.deckUuid = local.deckUuid;
    merged.name = textJoin(local.name, server.name());
    merged.sourceLanguage = mergeSourceLanguage(local.sourceLanguage, server.source_language());
    merged.targetLanguages = mergeTargetLanguages(local, server);
    merged.createdAt = earliest(local.createdAt, server.created_at());
    merged.version = server.version();
    merged.deletedAt = latest(local.deletedAt, optionalTime(server.has_deleted_at(), server.deleted_at()));
    merged.updatedAt = latest(local.updatedAt, server.updated_at());
    return merged;
}

db::Phrase mergePhraseConflict(const db::Phrase& local, const wire::Phrase& server) {
    // Both checks run before any field is merged, so a non-plain server type throws with nothing
    // built.
    requirePlainText(server.content_mime_type(), "contentMimeType", local.phraseUuid);
    requirePlainText(server.cue_mime_type(), "cueMimeType", local.phraseUuid);

    db::Phrase merged;
    merged.phraseUuid = local.phraseUuid;
    merged.deckUuid = mergePhraseDeck(local, server);
    merged.content = textJoin(local.content, server.content());
    merged.cue = textJoin(local.cue, server.cue());
    merged.contentMimeType = local.contentMimeType;
    merged.cueMimeType = local.cueMimeType;

    const core::AnswerHistoryBlob serverHistory(server.answers().begin(), server.answers().end());
    const std::optional<core::UtcMicros> serverLast =
        optionalTime(server.has_last_answered_at(), server.last_answered_at());
    // Identical histories and last-answered times are kept as they are, with no decode or
    // re-encode.
    if (local.lastAnsweredAt == serverLast && local.answers == serverHistory) {
        merged.answers = local.answers;
        merged.lastAnsweredAt = local.lastAnsweredAt;
    } else {
        auto [history, last] = mergeAnswerHistories(local.answers, local.lastAnsweredAt, serverHistory, serverLast);
        merged.answers = std::move(history);
        merged.lastAnsweredAt = last;
    }

    // The earlier schedule wins, so the phrase comes due at the sooner of the two repeat times.
    merged.nextRepeatAt = earliest(local.nextRepeatAt, server.next_repeat_at());
    merged.postponeRepeatTill = earliest(local.postponeRepeatTill, server.postpone_repeat_till());
    merged.createdAt = earliest(local.createdAt, server.created_at());
    merged.deletedAt = latest(local.deletedAt, optionalTime(server.has_deleted_at(), server.deleted_at()));
    merged.updatedAt = latest(local.updatedAt, optionalTime(server.has_updated_at(), server.updated_at()));
    merged.version = server.version();
    return merged;
}

db::PersistedMonthlyStat mergePersistedMonthlyStatConflict(const db::PersistedMonthlyStat& local,
                                                           const wire::PersistedMonthlyStat& server,
                                                           const std::string& id) {
    db::PersistedMonthlyStat merged;
    merged.persistedMonthlyStatUuid = id;
    merged.deckUuid = local.deckUuid;
    merged.month = local.month;
    // Example: local 12 answers and server 9 answers give 12.
    merged.nAnswers = std::max<std::int64_t>(local.nAnswers, server.n_answers());
    merged.sessionDurationSeconds =
        std::max<std::int64_t>(local.sessionDurationSeconds, server.session_duration_seconds());
    merged.createdAt = local.createdAt;
    merged.version = server.version();
    merged.updatedAt = server.updated_at();
    return merged;
}

std::pair<core::AnswerHistoryBlob, std::optional<core::UtcMicros>> mergeAnswerHistories(
    const core::AnswerHistoryBlob& localHistory, std::optional<core::UtcMicros> localLastAnsweredAt,
    const core::AnswerHistoryBlob& serverHistory,
    std::optional<core::UtcMicros> serverLastAnsweredAt) {
    // An empty side returns the other side's pair unchanged, so the missing-time check applies
    // only when both sides hold answers.
    if (localHistory.empty() && serverHistory.empty()) {
        return {{}, std::nullopt};
    }
    if (serverHistory.empty()) {
        return {localHistory, localLastAnsweredAt};
    }
    if (localHistory.empty()) {
        return {serverHistory, serverLastAnsweredAt};
    }
    if (!localLastAnsweredAt || !serverLastAnsweredAt) {
        throw core::PlainException(
            "Cannot merge answer histories: a non-empty history has no last-answered time");
    }
    const core::UtcMicros reference = std::max(*localLastAnsweredAt, *serverLastAnsweredAt);
    const Entries local = entriesAgainst(localHistory, *localLastAnsweredAt, reference);
    const Entries server = entriesAgainst(serverHistory, *serverLastAnsweredAt, reference);

    Entries newestFirst;
    newestFirst.reserve(local.size() + server.size());
    // Walks both lists from the newest end, emitting the smaller age, and equal ages count as
    // local newer. Example, oldest first: local ages 5 and 2 days, server ages 5 and 1. If 1 and 2
    // are different answers and the two 5s are the same answer, this emits server's 1, then
    // local's 2, then one 5, giving 1, 2, 5 newest first.
    auto i = static_cast<std::ptrdiff_t>(local.size()) - 1;
    auto j = static_cast<std::ptrdiff_t>(server.size()) - 1;
    while (i >= 0 && j >= 0) {
        const core::AnswerEntry l = local[static_cast<std::size_t>(i)];
        const core::AnswerEntry s = server[static_cast<std::size_t>(j)];
        const bool localNewer = ageBits(l) <= ageBits(s);
        const core::AnswerEntry newer = localNewer ? l : s;
        const core::AnswerEntry older = localNewer ? s : l;
        if (core::float16AnswersAreIndistinguishable(newer, older)) {
            newestFirst.push_back(newer);
            --i;
            --j;
        } else if (core::float16AnswersAreIndistinguishable(flipped(newer), older)) {
            newestFirst.push_back(markedWrong(newer));
            --i;
            --j;
        } else {
            newestFirst.push_back(newer);
            if (localNewer) {
                --i;
            } else {
                --j;
            }
        }
    }
    for (; i >= 0; --i) {
        newestFirst.push_back(local[static_cast<std::size_t>(i)]);
    }
    for (; j >= 0; --j) {
        newestFirst.push_back(server[static_cast<std::size_t>(j)]);
    }

    core::AnswerHistoryBlob merged;
    merged.reserve(newestFirst.size() * 2);
    // Reversed to oldest first and written as two bytes per entry. The reference becomes the
    // merged last-answered time.
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
        merged.push_back((*it)[0]);
        merged.push_back((*it)[1]);
    }
    return {merged, reference};
}

}  // namespace mivor::protocol
