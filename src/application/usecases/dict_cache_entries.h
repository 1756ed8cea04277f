#pragma once

// The dictionary use cases' view of the three cache tables: a word's
// articles with their bodies restored, one article, one grep response, and
// the writes that store them. Bodies and grep responses are zstd frames;
// look-up entries hold the articles with empty bodies.
//
// Reads propagate every failure (database, zstd, malformed UTF-8, an
// undecodable stored message): a damaged entry ends the caller's operation.
// Writes throw too; the caller decides whether a failed write matters. Times
// are milliseconds since the epoch, read once by the caller per operation.
// Runs on the thread that owns the database.

#include "application/usecases/dict_inputs.h"
#include "core/clock.h"
#include "database/mivor_database.h"
#include "protocol/messages/dict.pb.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {

// The clock's time in whole milliseconds, rounded down.
std::int64_t millisNow(const core::Clock& clock);

class DictCacheEntries {
public:
    // A grep entry lives this long after its last write or hit.
    static constexpr std::int64_t kGrepTimeToLiveMillis = 604'800'000;

    // What a missing article does to its word's look-up entry.
    enum class IncompleteEntry { Delete, Keep };

    struct CachedWords {
        // The words whose look-up entry and articles were all found, in order.
        ArticlesByKey found;
        // The others, in order.
        std::vector<std::string> missing;
    };

    // `database` must outlive the object.
    explicit DictCacheEntries(db::MivorDatabase& database) : m_database(database) {}

    // For each word in order: its look-up entry's articles, each with the
    // body of its article entry. A word without an entry, or with one whose
    // article is missing or expired, is missing (its entry deleted with
    // IncompleteEntry::Delete). Every hit touches its row.
    CachedWords readWords(const std::string& dictionaryUuid, const std::vector<std::string>& words,
                          std::int64_t nowMillis, IncompleteEntry incomplete);

    // The article rebuilt from its entry (id, title, body, expiry; no match
    // metric), or none.
    std::optional<dict::v1::Article> getArticle(const std::string& dictionaryUuid,
                                                const std::string& articleUuid,
                                                std::int64_t nowMillis);

    // Stores the word's articles with their bodies emptied.
    void putLookup(const dict::v1::ArticleList& articles, const std::string& dictionaryUuid,
                   const std::string& word, std::int64_t nowMillis);

    // Whether storeAnswer writes each key's look-up entry or only articles.
    enum class LookupEntries { Write, Skip };
    // Receives the warning text of one failed write.
    using WriteWarning = std::function<void(const std::string& text)>;

    // Stores one service answer in one transaction, so it costs one commit
    // whatever its size: every article of every entry in order, each as a
    // single store stores it (its upkeep makes room for it before its write,
    // so it evicts only rows stored before it, never itself), and with
    // LookupEntries::Write each key's look-up entry, the look-up table
    // trimmed to its row limit once at the end. A write the database refuses
    // alone (a trigger, a constraint) is skipped and reported once the
    // answer is stored
    // ("dict_article_cache write failed for <dictionary>/<article>: <failure>",
    // "dict_lookup_cache write failed for <dictionary>/<key>: <failure>");
    // the others are still stored (an answer with such a write is stored
    // twice over, the first attempt undone). Throws, with nothing stored and
    // nothing reported, when the store as a whole fails: its start, the
    // look-up trim, the commit, a write whose failure made SQLite roll the
    // transaction back, or one of the database itself (a full disk, an I/O
    // error), which ends the store at once instead of meeting every later
    // write.
    void storeAnswer(const ArticlesByKey& answer, const std::string& dictionaryUuid,
                     std::int64_t nowMillis, LookupEntries lookups, const WriteWarning& warn);

    // The stored response with its groups and sorted articles, or none; a hit
    // restarts the entry's time to live.
    std::optional<DictGrepOutput> getGrep(const std::string& dictionaryUuid,
                                          const std::string& query, std::int64_t nowMillis);

    void putGrep(const dict::v1::GrepResponse& response, const std::string& dictionaryUuid,
                 const std::string& query, std::int64_t nowMillis);

private:
    db::MivorDatabase& m_database;
};

// The output of a grep answered with `response`.
DictGrepOutput grepOutputOf(dict::v1::GrepResponse response);

}  // namespace mivor::app
