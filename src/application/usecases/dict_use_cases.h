#pragma once

// The dictionary operations of the interface: look up the words of a phrase,
// look up one article by its UUID, search a dictionary's full text ("grep"),
// and refresh the list of dictionaries the service offers. Look-ups and
// searches run as long tasks of the service and are kept in the three cache
// tables, so that a repeated request is answered locally: a fully cached
// look-up costs one statement per word and per article and no request, and
// all missing words of a phrase share one task.
//
// Each operation reads the database's clock once, in milliseconds, for all
// its cache calls. A failed task never throws: it is the output's failure
// message. A failed cache write is logged as a warning on the given logger
// and changes nothing else. A failure while reading the caches (database,
// zstd, malformed UTF-8, an undecodable entry) ends the operation with that
// exception.
//
// Runs on the worker's loop, which owns the database; operations interleave
// at their waits and lock nothing (two look-ups missing the same word both
// ask and both store; the later write wins).

#include "application/usecases/dict_cache_entries.h"
#include "application/usecases/dict_inputs.h"
#include "core/app_logger.h"
#include "database/mivor_database.h"
#include "protocol/api_client.h"
#include "protocol/messages/dict.pb.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace mivor::app {

class DictUseCases {
public:
    static constexpr std::chrono::seconds kLookupBudget{60};
    static constexpr std::chrono::seconds kLookupByUuidBudget{30};
    static constexpr std::chrono::seconds kGrepBudget{60};

    // All must outlive the object; `logger` is the worker's "backend" logger.
    DictUseCases(protocol::ApiClient& api, db::MivorDatabase& database, core::AppLogger& logger);

    // The articles of each word of the content (split as `input` says): the
    // cached words first, in word order, then the service's answer for the
    // others in the order it sent them (a word already listed keeps its
    // place). A cached word whose entry names an article no longer cached has
    // its entry deleted and is asked again. Of the answer only the words
    // asked are kept (the others dropped with one warning "dict lookup answer
    // for <dictionary>: dropped <n> words that were not asked"), stored in one
    // transaction before they are returned. Content without words answers an
    // empty map without a request. A failed task gives its message and no
    // articles.
    asio::awaitable<DictLookupOutput> lookup(DictLookupInput input);

    // The cached article keyed by its title. Otherwise the asked article of
    // the service's answer alone: stored, and returned in one entry under
    // the service's key of the list that holds it (the first copy, in the
    // order the service wrote them). Every other article of the answer is
    // dropped unstored, with one warning "dict lookup-uuid answer for
    // <dictionary>/<article>: dropped <n> articles that were not asked"; an
    // answer without the asked article stores nothing and gives an empty
    // map. A failed task gives its message and no articles.
    asio::awaitable<DictLookupByUuidOutput> lookupByUuid(DictLookupByUuidInput input);

    // The cached response (a hit restarts its 7-day time to live), else the
    // service's, stored for 7 days; always case-insensitive. With its match
    // groups and its articles sorted by title.
    asio::awaitable<DictGrepOutput> grep(DictGrepInput input);

    // Runs refreshDictionaryCache; never throws.
    asio::awaitable<void> refresh();

    // refresh(), then the stored dictionary list; empty when none is stored
    // or it cannot be read. Never throws.
    asio::awaitable<std::vector<dict::v1::Dictionary>> refreshAndGetCached();

private:
    // Stores the answer in one transaction (DictCacheEntries::storeAnswer),
    // logging each skipped write as a warning, or, when nothing is stored,
    // the one warning "dict cache write failed for <dictionary>: answer not
    // stored: <failure>".
    void storeAnswer(const ArticlesByKey& answer, const std::string& dictionaryUuid,
                     std::int64_t nowMillis, DictCacheEntries::LookupEntries lookups);

    protocol::ApiClient& m_api;
    db::MivorDatabase& m_database;
    core::AppLogger& m_logger;
    DictCacheEntries m_cache;
};

}  // namespace mivor::app
