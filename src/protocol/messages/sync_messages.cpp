/*
 * Builds sync messages from value structs and names a sync object's one-of case. The make
 * functions set a field only when its optional is engaged and append repeated values in order.
 * makePushItem takes its values by value so the uuid and the chosen object are moved in, and
 * makePushRequest moves whole items into the request, so the caller's copies are left moved-from.
 */
#include "protocol/messages/sync_messages.h"

#include <utility>

namespace mivor::proto {

sync::v1::Deck makeDeck(const DeckValues& values) {
    sync::v1::Deck deck;
    if (values.deckUuid) {
        deck.set_deck_uuid(*values.deckUuid);
    }
    if (values.name) {
        deck.set_name(*values.name);
    }
    if (values.createdAt) {
        deck.set_created_at(*values.createdAt);
    }
    if (values.version) {
        deck.set_version(*values.version);
    }
    if (values.sourceLanguage) {
        deck.set_source_language(*values.sourceLanguage);
    }
    // Every listed language is appended in order, duplicates and empty strings included; an empty
    // list adds none.
    for (const std::string& language : values.targetLanguages) {
        deck.add_target_languages(language);
    }
    return deck;
}

sync::v1::Phrase makePhrase(const PhraseValues& values) {
    sync::v1::Phrase phrase;
    if (values.phraseUuid) {
        phrase.set_phrase_uuid(*values.phraseUuid);
    }
    if (values.deckUuid) {
        phrase.set_deck_uuid(*values.deckUuid);
    }
    if (values.content) {
        phrase.set_content(*values.content);
    }
    if (values.cue) {
        phrase.set_cue(*values.cue);
    }
    if (values.contentMimeType) {
        phrase.set_content_mime_type(*values.contentMimeType);
    }
    if (values.cueMimeType) {
        phrase.set_cue_mime_type(*values.cueMimeType);
    }
    if (values.createdAt) {
        phrase.set_created_at(*values.createdAt);
    }
    if (values.nextRepeatAt) {
        phrase.set_next_repeat_at(*values.nextRepeatAt);
    }
    if (values.postponeRepeatTill) {
        phrase.set_postpone_repeat_till(*values.postponeRepeatTill);
    }
    if (values.version) {
        phrase.set_version(*values.version);
    }
    return phrase;
}

// The mutation uuid, base version and queued time are set unconditionally, while the object goes
// into whichever one-of member matches the variant's alternative.
sync::v1::PushItem makePushItem(PushItemValues values) {
    sync::v1::PushItem item;
    item.set_mutation_uuid(std::move(values.mutationUuid));
    // Set even when zero, unlike the optional fields of the other builders.
    item.set_base_version(values.baseVersion);
    item.set_queued_at(values.queuedAt);
    // When none of the three alternatives matches, no one-of member is set and the item carries no
    // object.
    if (auto* deck = std::get_if<sync::v1::Deck>(&values.object)) {
        *item.mutable_deck() = std::move(*deck);
    } else if (auto* phrase = std::get_if<sync::v1::Phrase>(&values.object)) {
        *item.mutable_phrase() = std::move(*phrase);
    } else if (auto* stat = std::get_if<sync::v1::PersistedMonthlyStat>(&values.object)) {
        *item.mutable_persisted_monthly_stat() = std::move(*stat);
    }
    return item;
}

sync::v1::PushRequest makePushRequest(std::vector<sync::v1::PushItem> items) {
    sync::v1::PushRequest request;
    // Reserves room for every item up front; the count is narrowed to protobuf's int size.
    request.mutable_items()->Reserve(static_cast<int>(items.size()));
    for (sync::v1::PushItem& item : items) {
        *request.add_items() = std::move(item);
    }
    return request;
}

std::string objectCaseText(const sync::v1::SyncObject& object) {
    switch (object.object_case()) {
        case sync::v1::SyncObject::kDeck:
            return "SyncObject_Object.deck";
        case sync::v1::SyncObject::kPhrase:
            return "SyncObject_Object.phrase";
        case sync::v1::SyncObject::kPersistedMonthlyStat:
            return "SyncObject_Object.persistedMonthlyStat";
        case sync::v1::SyncObject::OBJECT_NOT_SET:
            break;
    }
    // Reached for OBJECT_NOT_SET and for any case value the switch does not list.
    return "SyncObject_Object.notSet";
}

}  // namespace mivor::proto
