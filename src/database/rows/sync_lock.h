#pragma once

#include <string>

namespace mivor::db {

// The synchronisation lease as far as the system reads it: who holds it. The
// table has no value set; only the lease's own SQL writes it.
struct SyncLock {
    std::string holderId;

    friend bool operator==(const SyncLock&, const SyncLock&) = default;
};

}  // namespace mivor::db
