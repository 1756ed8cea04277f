// Must fail to compile: a transaction body that could suspend would let other
// requests' statements run inside the open transaction.
#include "database/mivor_database.h"

#include <asio/awaitable.hpp>

namespace {

[[maybe_unused]] void suspendingBody(mivor::db::MivorDatabase& database) {
    database.transaction([]() -> asio::awaitable<void> { co_return; });
}

}  // namespace
