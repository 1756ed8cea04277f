#pragma once

// The refresh of the stored list of dictionaries the service offers for the
// language pairs of the user's decks (the settings row "dictionaries", from
// which the interface's dictionary choosers are filled).

#include "database/mivor_database.h"
#include "protocol/api_client.h"

#include <asio/awaitable.hpp>

#include <cstddef>

namespace mivor::app {

// The longest dictionary list the refresh stores. The list is kept whole in
// one settings row and handed whole to the interface; no service offers
// this many, so a longer answer is refused as unreadable.
inline constexpr std::size_t kMaxDictionaryListEntries = 10'000;

// The longest answer body the refresh reads: 10 000 entries with texts at
// their longest fit, so no sane list comes near it. The HTTP client stops
// reading an answer at this size, and nothing of it is decoded, so a broken
// or hostile service cannot hold up the worker thread with its list.
inline constexpr std::size_t kMaxDictionaryListBodyBytes = std::size_t{4} << 20;

// The longest text of one entry (its name, UUID or language code), in
// characters. A longer one is refused rather than stored in the row that
// every later read of the list decodes whole.
inline constexpr std::size_t kMaxDictionaryTextLength = 256;

// Checks the service's health, collects the (source, target) pairs of the
// live decks in read order, each once, asks POST "/v1/dict/supported" for
// them and replaces the stored list with the answer. Logs to this thread's
// logger "dict" (which keeps no files): the warning "Dict cache refresh
// skipped: <health status>" when the service is not healthy, the information
// "Dictionary cache refreshed: <n> dictionaries" on success, and the severe
// "Failed to refresh dictionary cache: <failure>" for any failure (a deck's
// target languages that are not a JSON array of texts, the network, a status
// other than 200, an unreadable answer, a body beyond
// kMaxDictionaryListBodyBytes: "Exception: Dictionary list refused: body
// exceeds 4194304 bytes" (before anything is decoded), a list longer than
// kMaxDictionaryListEntries: "Exception: Dictionary list refused: <n>
// entries exceeds 10000", an entry's text beyond kMaxDictionaryTextLength:
// "Exception: Dictionary list refused: a name of <n> characters exceeds
// 256" (or "a dictionaryUuid", "a sourceLanguage", "a targetLanguage"), the
// database). Never throws; the
// stored list changes only on success, and without decks nothing is asked.
// Concurrent refreshes each write the whole list: the last to finish wins.
// Await on the worker's loop; the client and database must outlive it.
asio::awaitable<void> refreshDictionaryCache(protocol::ApiClient& api, db::MivorDatabase& database);

}  // namespace mivor::app
