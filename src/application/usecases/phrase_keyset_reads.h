#pragma once

// Keyset-paged reads of a deck's live phrases in creation order, for the deck
// maintenance scans. A page starts strictly after the last row of the
// previous one, compared as the row value (created_at, phrase_uuid), instead
// of at an OFFSET: an OFFSET re-walks every skipped row on each page, and
// when phrases are deleted or created between two pages (other requests run
// between them) it skips or repeats rows. The cursor keeps neither fault.
// Runs on the worker thread, on the caller's transaction when there is one.

#include "core/utc_time.h"
#include "database/rows/phrase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::db {
class DatabaseConnection;
}

namespace mivor::app {

// The position after a row of a creation-ordered scan.
struct CreatedCursor {
    core::UtcMicros createdAt = 0;
    std::string phraseUuid;

    // The cursor after `row`.
    static CreatedCursor after(const db::Phrase& row);
};

class PhraseKeysetReads {
public:
    // Rows of one horizon page, as the OFFSET form reads them.
    static constexpr std::int64_t kHorizonPageSize = 100;

    // `connection` must outlive the object.
    explicit PhraseKeysetReads(db::DatabaseConnection& connection) : m_connection(connection) {}

    // Up to `limit` live phrases of the deck after `cursor` (from the first
    // without one), oldest created first, ties by phrase UUID. Throws the
    // UUID conversion's and SQLite's failures.
    std::vector<db::Phrase> nonDeletedPhrasesBatch(std::string_view deckUuid, std::int64_t limit,
                                                   const std::optional<CreatedCursor>& cursor);

    // Up to kHorizonPageSize live phrases of the deck postponed until
    // `horizon` at most, after `cursor`, in the same order.
    std::vector<db::Phrase> phrasesToShowWithinHorizon(std::string_view deckUuid,
                                                       core::UtcMicros horizon,
                                                       const std::optional<CreatedCursor>& cursor);

private:
    db::DatabaseConnection& m_connection;
};

}  // namespace mivor::app
