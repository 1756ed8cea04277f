#pragma once

#include "database/callback_errors.h"

struct sqlite3;

namespace mivor::db {

// Registers the phrase-search SQL functions on a freshly opened handle; a
// function reports its exceptions through `errors` instead of throwing into
// SQLite. Throws SqliteException when a registration fails, which fails the
// opening (the next statement tries again).
void registerSearchUdfs(sqlite3* handle, CallbackErrors& errors);

}  // namespace mivor::db
