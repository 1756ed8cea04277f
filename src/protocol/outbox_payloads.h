#pragma once

// The object data of queued local changes: the proto3 JSON text of the
// synchronisation message for a phrase, deck or monthly-statistic row. The
// phrase and deck use cases, the statistics writer and the synchronisation
// adapters all queue their changes through these, so one row always gives one
// text. Pure functions; any thread.

#include "database/rows/deck.h"
#include "database/rows/persisted_monthly_stat.h"
#include "database/rows/phrase.h"

#include <string>

namespace mivor::protocol {

// A Phrase message: both MIME types "MIME_TYPE_TEXT_PLAIN" whatever the row
// holds; updatedAt is the row's or else its createdAt; deletedAt and
// lastAnsweredAt only when present; answers (base64) only when not empty.
// Does not fail.
std::string serializePhraseToProto3Json(const db::Phrase& row);

// A Deck message whose targetLanguages are the elements of the row's stored
// JSON array, in order; updatedAt is the row's or else its createdAt;
// deletedAt only when present. Throws FormatException when the stored text is
// not a JSON array of texts.
std::string serializeDeckToProto3Json(const db::Deck& row);

// {"persistedMonthlyStatUuid","deckUuid","month","nAnswers",
// "sessionDurationSeconds","createdAt","version"[,"updatedAt"]}: the counts as
// JSON numbers, the times and the version as decimal text. Does not fail.
std::string serializePersistedMonthlyStatToProto3Json(const db::PersistedMonthlyStat& row);

}  // namespace mivor::protocol
