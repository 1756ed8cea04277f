#pragma once

// The creation times that enclose a deck's live phrases.

#include "core/utc_time.h"

namespace mivor::db {

struct CreatedAtBounds {
    // Newest creation time.
    core::UtcMicros maxCreatedAt = 0;
    // Oldest creation time.
    core::UtcMicros minCreatedAt = 0;

    friend bool operator==(const CreatedAtBounds&, const CreatedAtBounds&) = default;
};

}  // namespace mivor::db
