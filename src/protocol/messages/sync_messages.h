#pragma once

// Building operations for the synchronisation messages (package
// mivor.sync.v1): each takes a record of optional values and sets exactly the
// fields that are given, so an explicit 0 or "" is still written to JSON.
// Call them with designated initialisers: makeDeck({.deckUuid = id}). Every
// member has an initialiser, so g++ does not warn about the ones left out.

#include "protocol/messages/sync.pb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mivor::proto {

struct DeckValues {
    std::optional<std::string> deckUuid{};
    std::optional<std::string> name{};
    std::optional<std::int64_t> createdAt{};
    std::optional<std::int64_t> version{};
    std::optional<std::string> sourceLanguage{};
    std::vector<std::string> targetLanguages{};  // appended in order
};

// A Deck with the given fields. deletedAt and updatedAt are set by field
// writes on the result.
sync::v1::Deck makeDeck(const DeckValues& values);

struct PhraseValues {
    std::optional<std::string> phraseUuid{};
    std::optional<std::string> deckUuid{};
    std::optional<std::string> content{};
    std::optional<std::string> cue{};
    std::optional<sync::v1::MimeType> contentMimeType{};
    std::optional<sync::v1::MimeType> cueMimeType{};
    std::optional<std::int64_t> createdAt{};
    std::optional<std::int64_t> nextRepeatAt{};
    std::optional<std::int64_t> postponeRepeatTill{};
    std::optional<std::int64_t> version{};
};

// A Phrase with the given fields. deletedAt, updatedAt, lastAnsweredAt and
// answers are set by field writes on the result.
sync::v1::Phrase makePhrase(const PhraseValues& values);

struct PushItemValues {
    std::string mutationUuid{};
    std::int64_t baseVersion = 0;
    std::int64_t queuedAt = 0;
    // The changed object; monostate leaves the one-of group unset.
    std::variant<std::monostate, sync::v1::Deck, sync::v1::Phrase, sync::v1::PersistedMonthlyStat>
        object{};
};

// A PushItem: mutationUuid, baseVersion and queuedAt always set, then the
// object in its one-of member.
sync::v1::PushItem makePushItem(PushItemValues values);

// A PushRequest holding the items in order.
sync::v1::PushRequest makePushRequest(std::vector<sync::v1::PushItem> items);

// The text of the SyncObject's one-of case, as failure texts show it:
// "SyncObject_Object." + "deck" | "phrase" | "persistedMonthlyStat" | "notSet".
std::string objectCaseText(const sync::v1::SyncObject& object);

}  // namespace mivor::proto
