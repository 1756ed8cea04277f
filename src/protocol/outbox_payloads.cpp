#include "protocol/outbox_payloads.h"

#include "protocol/messages/json_writer.h"
#include "protocol/messages/sync.pb.h"

#include <nlohmann/json.hpp>

namespace mivor::protocol {

std::string serializePhraseToProto3Json(const db::Phrase& row) {
    sync::v1::Phrase message;
    message.set_phrase_uuid(row.phraseUuid);
    message.set_deck_uuid(row.deckUuid);
    message.set_content(row.content);
    message.set_cue(row.cue);
    // The table knows one kind, stored as 0; the service numbers it 1.
    message.set_content_mime_type(sync::v1::MIME_TYPE_TEXT_PLAIN);
    message.set_cue_mime_type(sync::v1::MIME_TYPE_TEXT_PLAIN);
    message.set_created_at(row.createdAt);
    if (row.deletedAt) {
        message.set_deleted_at(*row.deletedAt);
    }
    message.set_updated_at(row.updatedAt.value_or(row.createdAt));
    message.set_next_repeat_at(row.nextRepeatAt);
    message.set_postpone_repeat_till(row.postponeRepeatTill);
    if (row.lastAnsweredAt) {
        message.set_last_answered_at(*row.lastAnsweredAt);
    }
    message.set_version(row.version);
    if (!row.answers.empty()) {
        message.set_answers(std::string(row.answers.begin(), row.answers.end()));
    }
    return proto::writeJson(message);
}

std::string serializeDeckToProto3Json(const db::Deck& row) {
    sync::v1::Deck message;
    message.set_deck_uuid(row.deckUuid);
    message.set_name(row.name);
    message.set_created_at(row.createdAt);
    if (row.deletedAt) {
        message.set_deleted_at(*row.deletedAt);
    }
    message.set_version(row.version);
    message.set_updated_at(row.updatedAt.value_or(row.createdAt));
    message.set_source_language(row.sourceLanguage);
    for (const std::string& language : row.targetLanguageList()) {
        message.add_target_languages(language);
    }
    return proto::writeJson(message);
}

std::string serializePersistedMonthlyStatToProto3Json(const db::PersistedMonthlyStat& row) {
    // Written member by member rather than through the message, whose int32
    // counts would silently cut a 64-bit count short; for every count that
    // fits the text is the same.
    nlohmann::ordered_json payload;
    payload["persistedMonthlyStatUuid"] = row.persistedMonthlyStatUuid;
    payload["deckUuid"] = row.deckUuid;
    payload["month"] = row.month;
    payload["nAnswers"] = row.nAnswers;
    payload["sessionDurationSeconds"] = row.sessionDurationSeconds;
    payload["createdAt"] = std::to_string(row.createdAt);
    payload["version"] = std::to_string(row.version);
    if (row.updatedAt) {
        payload["updatedAt"] = std::to_string(*row.updatedAt);
    }
    // Texts from storage are UTF-8; should one not be, it is repaired rather
    // than failing the caller's transaction.
    return payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace mivor::protocol
