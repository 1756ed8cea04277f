#pragma once

// Field-by-field merges of a local row with the service's current object,
// used when the service answers a pushed change with CONFLICT (and when a
// pulled newer version meets a change still queued locally). The merged row
// always carries the server's version, so the next push is based on the
// server's state. Pure functions; any thread.

#include "core/answer_history.h"
#include "core/errors.h"
#include "core/utc_time.h"
#include "database/rows/deck.h"
#include "database/rows/persisted_monthly_stat.h"
#include "database/rows/phrase.h"
#include "protocol/messages/sync.pb.h"

#include <optional>
#include <string>
#include <utility>

namespace mivor::protocol {

// A conflict that no merge can resolve; the engine deletes the queued change
// and tells the user. Text form "UnresolvableConflictException: " + message.
class UnresolvableConflictException : public core::Error {
public:
    explicit UnresolvableConflictException(std::string message);
};

// The merged deck. Throws FormatException when the local targetLanguages text
// is not a JSON array of texts (only read when it decides the result).
db::Deck mergeDeckConflict(const db::Deck& local, const mivor::sync::v1::Deck& server);

// The merged phrase. Throws UnresolvableConflictException when the server's
// content or cue MIME type is not plain text (content checked first), and the
// failures of mergeAnswerHistories.
db::Phrase mergePhraseConflict(const db::Phrase& local, const mivor::sync::v1::Phrase& server);

// The merged statistic under `id`: local deck, month and creation time, the
// larger of each count, the server's version and updated time (0 if absent).
db::PersistedMonthlyStat mergePersistedMonthlyStatConflict(
    const db::PersistedMonthlyStat& local, const mivor::sync::v1::PersistedMonthlyStat& server,
    const std::string& id);

// The union of two answer histories as (history, last-answered time), encoded
// against the later of the two last-answered times. An answer both sides hold
// appears once; one recorded as correct on one side and wrong on the other
// appears once, as wrong. Throws PlainException when a non-empty history has
// no last-answered time while the other history is not empty, and the
// ArgumentError of decodeAnswerHistory for a malformed history.
std::pair<core::AnswerHistoryBlob, std::optional<core::UtcMicros>> mergeAnswerHistories(
    const core::AnswerHistoryBlob& localHistory, std::optional<core::UtcMicros> localLastAnsweredAt,
    const core::AnswerHistoryBlob& serverHistory,
    std::optional<core::UtcMicros> serverLastAnsweredAt);

}  // namespace mivor::protocol
