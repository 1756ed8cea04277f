#pragma once

// Dictionary look-ups answered from the local caches alone, for the
// interface's check whether a phrase is already cached. Runs on the thread
// that owns the database; never suspends.

#include "application/usecases/dict_cache_entries.h"
#include "application/usecases/dict_inputs.h"
#include "database/mivor_database.h"

namespace mivor::app {

class DictCacheUseCases {
public:
    // `database` must outlive the object; its clock gives the time.
    explicit DictCacheUseCases(db::MivorDatabase& database)
        : m_database(database), m_cache(database) {}

    // The cached words of the content (split as `input` says) with their
    // articles' bodies, in word order. A word without a look-up entry, or
    // whose entry names an article no longer cached, is left out and its
    // entry kept. Never a failure message. Throws the caches' read failures
    // (database, zstd, malformed UTF-8, an undecodable entry).
    DictLookupOutput lookupCacheOnly(const DictLookupInput& input);

private:
    db::MivorDatabase& m_database;
    DictCacheEntries m_cache;
};

// The words a look-up asks for: the distinct look-up keys of the content
// when splitting, else the content itself as the only word.
std::vector<std::string> lookupWordsOf(const DictLookupInput& input);

}  // namespace mivor::app
