/*
 * Builds the value sets of phrase rows. toCompanion copies all fourteen data columns of a Phrase,
 * including both MIME types and the answer bytes, while insert fills only the eight columns a new
 * phrase needs. validateForInsert requires content, cue and answers before an insert, and toString
 * renders each column and rowid through CompanionText.
 */
#include "database/rows/phrase.h"

#include "database/rows/companion_text.h"

#include <utility>

namespace mivor::db {

// rowid stays absent, so the result describes the phrase's data and not a particular table row.
PhrasesCompanion Phrase::toCompanion() const {
    PhrasesCompanion companion;
    companion.phraseUuid = phraseUuid;
    companion.deckUuid = deckUuid;
    companion.content = content;
    companion.cue = cue;
    companion.contentMimeType = contentMimeType;
    companion.cueMimeType = cueMimeType;
    companion.answers = answers;
    companion.lastAnsweredAt = lastAnsweredAt;
    companion.nextRepeatAt = nextRepeatAt;
    companion.postponeRepeatTill = postponeRepeatTill;
    companion.createdAt = createdAt;
    companion.deletedAt = deletedAt;
    companion.updatedAt = updatedAt;
    companion.version = version;
    return companion;
}

// contentMimeType, cueMimeType, lastAnsweredAt, deletedAt, updatedAt and version stay absent; a
// caller that needs a MIME type written must set it on the returned companion before inserting.
PhrasesCompanion PhrasesCompanion::insert(std::string phraseUuid, std::string deckUuid,
                                          std::string content, std::string cue, Bytes answers,
                                          core::UtcMicros nextRepeatAt,
                                          core::UtcMicros postponeRepeatTill,
                                          core::UtcMicros createdAt) {
    PhrasesCompanion companion;
    companion.phraseUuid = std::move(phraseUuid);
    companion.deckUuid = std::move(deckUuid);
    companion.content = std::move(content);
    companion.cue = std::move(cue);
    companion.answers = std::move(answers);
    companion.nextRepeatAt = nextRepeatAt;
    companion.postponeRepeatTill = postponeRepeatTill;
    companion.createdAt = createdAt;
    return companion;
}

// Only presence is checked, not content: phraseUuid, deckUuid and the repeat and creation times
// may be absent without an error.
void PhrasesCompanion::validateForInsert() const {
    requirePresent(content, "PhrasesCompanion", "content");
    requirePresent(cue, "PhrasesCompanion", "cue");
    requirePresent(answers, "PhrasesCompanion", "answers");
}

std::string PhrasesCompanion::toString() const {
    return CompanionText("PhrasesCompanion")
        .field("phraseUuid", phraseUuid)
        .field("deckUuid", deckUuid)
        .field("content", content)
        .field("cue", cue)
        .field("contentMimeType", contentMimeType)
        .field("cueMimeType", cueMimeType)
        .field("answers", answers)
        .field("lastAnsweredAt", lastAnsweredAt)
        .field("nextRepeatAt", nextRepeatAt)
        .field("postponeRepeatTill", postponeRepeatTill)
        .field("createdAt", createdAt)
        .field("deletedAt", deletedAt)
        .field("updatedAt", updatedAt)
        .field("version", version)
        .finish(rowid);
}

}  // namespace mivor::db
