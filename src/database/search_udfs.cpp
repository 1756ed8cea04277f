#include "database/search_udfs.h"

namespace mivor::db {

void registerSearchUdfs(sqlite3* /*handle*/, CallbackErrors& /*errors*/) {
    // The search functions arrive with phrase search; until then there is
    // nothing to register.
}

}  // namespace mivor::db
