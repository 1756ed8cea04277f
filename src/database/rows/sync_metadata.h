#pragma once

#include "core/utc_time.h"

namespace mivor::db {

// The pull cursor: the service's time of the last pulled page. The table has
// no value set; only the cursor's own SQL writes it.
struct SyncMetadata {
    core::UtcMicros lastSyncedAt = 0;

    friend bool operator==(const SyncMetadata&, const SyncMetadata&) = default;
};

}  // namespace mivor::db
