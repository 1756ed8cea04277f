#pragma once

// Keyset-paged range reads of a deck's live phrases for the statistics check:
// those created, and those last answered, within a time range. A page starts
// strictly after the last row of the previous one, compared as the row value
// (time, phrase_uuid), instead of at an OFFSET, which re-walks every skipped
// row and skips or repeats rows when phrases change between two pages (other
// requests run between them). Worker thread, on the caller's transaction when
// there is one.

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

// The position after a row of a time-ordered scan.
struct TimeCursor {
    core::UtcMicros at = 0;
    std::string phraseUuid;
};

class StatsKeysetReads {
public:
    // Rows of one page.
    static constexpr std::int64_t kPageSize = 100;

    // `connection` must outlive the object.
    explicit StatsKeysetReads(db::DatabaseConnection& connection) : m_connection(connection) {}

    // Up to kPageSize live phrases created in [from, to] after `cursor`
    // (from the first without one), oldest first, ties by phrase UUID.
    // Throws the UUID conversion's and SQLite's failures.
    std::vector<db::Phrase> createdInRange(std::string_view deckUuid, core::UtcMicros from,
                                           core::UtcMicros to,
                                           const std::optional<TimeCursor>& cursor);

    // The same for the last answer time in [from, to], oldest answer first.
    std::vector<db::Phrase> lastAnsweredInRange(std::string_view deckUuid, core::UtcMicros from,
                                                core::UtcMicros to,
                                                const std::optional<TimeCursor>& cursor);

private:
    db::DatabaseConnection& m_connection;
};

}  // namespace mivor::app
