#include "application/usecases/dict_cache_entries.h"

#include "application/usecases/dict_codec.h"
#include "application/usecases/grep_match_groups.h"
#include "core/zstd_codec.h"
#include "database/database_connection.h"
#include "database/dict_article_answer_store.h"
#include "database/dict_article_cache_dao.h"
#include "database/dict_grep_cache_dao.h"
#include "database/dict_lookup_cache_dao.h"
#include "database/sqlite_exception.h"
#include "protocol/messages/binary_codec.h"

#include <exception>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace mivor::app {

namespace {

std::string_view asChars(const db::Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

db::Bytes asBytes(const std::string& text) {
    return db::Bytes(text.begin(), text.end());
}

// The values of an article entry: the body as one frame, its byte count and
// the expiry, if any.
struct ArticleEntry {
    db::Bytes frame;
    std::int64_t bodyBytes = 0;
    std::optional<std::int64_t> expiresAt;
};

ArticleEntry articleEntryOf(const dict::v1::Article& article, core::ZstdFrameEncoder& frames) {
    const std::string& body = article.body();
    ArticleEntry entry;
    entry.frame =
        frames.convert(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    entry.bodyBytes = static_cast<std::int64_t>(article.body().size());
    if (article.has_expires_at()) {
        entry.expiresAt = timestampToMillis(article.expires_at());
    }
    return entry;
}

// The look-up entry of a word: its articles with their bodies emptied.
db::Bytes lookupEntryOf(const dict::v1::ArticleList& articles) {
    dict::v1::ArticleList withoutBodies = articles;
    for (dict::v1::Article& article : *withoutBodies.mutable_articles()) {
        article.set_body("");
    }
    return asBytes(proto::writeBinary(withoutBodies));
}

// Whether a write's failure ends the whole answer's store rather than that
// write: SQLite has rolled the answer's transaction back, or the database
// itself failed.
bool failureEndsTheStore(db::DatabaseConnection& connection, const std::exception& failure) {
    if (connection.transactionRolledBack()) {
        return true;
    }
    const auto* sqlite = dynamic_cast<const db::SqliteException*>(&failure);
    return sqlite != nullptr && sqlite->mayEndTransaction();
}

}  // namespace

std::int64_t millisNow(const core::Clock& clock) {
    const core::UtcMicros micros = clock.now();
    std::int64_t millis = micros / 1000;
    if (micros % 1000 < 0) {
        --millis;
    }
    return millis;
}

DictCacheEntries::CachedWords DictCacheEntries::readWords(const std::string& dictionaryUuid,
                                                          const std::vector<std::string>& words,
                                                          std::int64_t nowMillis,
                                                          IncompleteEntry incomplete) {
    CachedWords cached;
    for (const std::string& word : words) {
        const std::optional<db::Bytes> entry =
            m_database.dictLookupCacheDao().getLookup(dictionaryUuid, word, nowMillis);
        if (!entry) {
            cached.missing.push_back(word);
            continue;
        }
        dict::v1::ArticleList stored = proto::readBinary<dict::v1::ArticleList>(asChars(*entry));
        std::vector<db::DictArticleCacheData> bodies;
        bodies.reserve(static_cast<std::size_t>(stored.articles_size()));
        for (const dict::v1::Article& article : stored.articles()) {
            std::optional<db::DictArticleCacheData> body =
                m_database.dictArticleCacheDao().getArticle(dictionaryUuid, article.article_uuid(),
                                                            nowMillis);
            if (!body) {
                break;
            }
            bodies.push_back(std::move(*body));
        }
        if (bodies.size() < static_cast<std::size_t>(stored.articles_size())) {
            if (incomplete == IncompleteEntry::Delete) {
                m_database.dictLookupCacheDao().deleteLookup(dictionaryUuid, word);
            }
            cached.missing.push_back(word);
            continue;
        }
        for (int i = 0; i < stored.articles_size(); ++i) {
            const db::Bytes body =
                decompressZstd(bodies[static_cast<std::size_t>(i)].compressedBody);
            stored.mutable_articles(i)->set_body(utf8TextOf(body));
        }
        cached.found.emplace_back(word, std::move(stored));
    }
    return cached;
}

std::optional<dict::v1::Article> DictCacheEntries::getArticle(const std::string& dictionaryUuid,
                                                              const std::string& articleUuid,
                                                              std::int64_t nowMillis) {
    const std::optional<db::DictArticleCacheData> entry =
        m_database.dictArticleCacheDao().getArticle(dictionaryUuid, articleUuid, nowMillis);
    if (!entry) {
        return std::nullopt;
    }
    dict::v1::Article article;
    article.set_article_uuid(articleUuid);
    article.set_body(utf8TextOf(decompressZstd(entry->compressedBody)));
    article.set_title(entry->title);
    if (entry->expiresAt) {
        *article.mutable_expires_at() = millisToTimestamp(*entry->expiresAt);
    }
    return article;
}

void DictCacheEntries::putLookup(const dict::v1::ArticleList& articles,
                                 const std::string& dictionaryUuid, const std::string& word,
                                 std::int64_t nowMillis) {
    m_database.dictLookupCacheDao().putLookup(dictionaryUuid, word, nowMillis,
                                              lookupEntryOf(articles));
}

void DictCacheEntries::storeAnswer(const ArticlesByKey& answer, const std::string& dictionaryUuid,
                                   std::int64_t nowMillis, LookupEntries lookups,
                                   const WriteWarning& warn) {
    db::DictLookupCacheDao& lookupDao = m_database.dictLookupCacheDao();
    core::ZstdFrameEncoder frames(kDictCompressionLevel);
    using Undo = db::DictArticleAnswerStore::Undo;
    // The warnings of the writes skipped alone, given once the answer is
    // stored: an answer that is not stored at all is told once, by the
    // failure that stopped it.
    std::vector<std::string> skipped;
    // The first pass ended at a write refused alone (a trigger, a
    // constraint), which the pass one savepoint an article can skip.
    bool refusedAlone = false;
    // Whether the pass goes on after `failure` of one write. A failure that
    // ended the transaction, or one of the database itself (a full disk, an
    // I/O error), stops the answer: every later write would meet it again.
    const auto goesOn = [&](Undo undo, const std::exception& failure, std::string warning) {
        if (failureEndsTheStore(m_database.connection(), failure)) {
            return false;
        }
        if (undo == Undo::AllStores) {
            refusedAlone = true;
            return false;
        }
        skipped.push_back(std::move(warning));
        return true;
    };
    // Every article and look-up entry of the answer. With Undo::EachStore
    // each article is a store in a savepoint of its own, so a refused one is
    // undone alone and skipped (a look-up entry's write is one statement,
    // which SQLite undoes alone when it fails); with Undo::AllStores the
    // first failure ends the pass.
    const auto storeEntries = [&](Undo undo) {
        skipped.clear();
        db::DictArticleAnswerStore articleStore(m_database.dictArticleCacheDao(), nowMillis, undo);
        for (const auto& [key, articles] : answer) {
            for (const dict::v1::Article& article : articles.articles()) {
                try {
                    ArticleEntry entry = articleEntryOf(article, frames);
                    articleStore.put(dictionaryUuid, article.article_uuid(), article.title(),
                                     std::move(entry.frame), entry.bodyBytes, entry.expiresAt);
                } catch (const std::exception& failure) {
                    if (!goesOn(undo, failure,
                                "dict_article_cache write failed for " + dictionaryUuid + "/" +
                                    article.article_uuid() + ": " + failure.what())) {
                        throw;
                    }
                }
            }
            if (lookups == LookupEntries::Skip) {
                continue;
            }
            try {
                lookupDao.writeLookup(dictionaryUuid, key, nowMillis, lookupEntryOf(articles));
            } catch (const std::exception& failure) {
                if (!goesOn(undo, failure,
                            "dict_lookup_cache write failed for " + dictionaryUuid + "/" + key +
                                ": " + failure.what())) {
                    throw;
                }
            }
        }
    };
    const auto storeAll = [&](Undo undo) {
        m_database.transaction([&] {
            storeEntries(undo);
            if (lookups == LookupEntries::Write) {
                lookupDao.trim();
            }
        });
    };
    // A savepoint per article costs more than a small article's whole
    // upkeep, and one around the whole answer copies every page it changes:
    // the answer is first stored without any, and only when a write is
    // refused alone is that transaction undone and the answer stored again
    // one savepoint an article, which leaves the same rows. Any other
    // failure (a full disk, the start, the trim, the commit) ends the store
    // after this one pass.
    try {
        storeAll(Undo::AllStores);
        return;
    } catch (const std::exception&) {
        if (!refusedAlone) {
            throw;
        }
    }
    storeAll(Undo::EachStore);
    for (const std::string& text : skipped) {
        warn(text);
    }
}

std::optional<DictGrepOutput> DictCacheEntries::getGrep(const std::string& dictionaryUuid,
                                                        const std::string& query,
                                                        std::int64_t nowMillis) {
    const std::optional<db::Bytes> entry = m_database.dictGrepCacheDao().getGrep(
        dictionaryUuid, query, nowMillis, kGrepTimeToLiveMillis);
    if (!entry) {
        return std::nullopt;
    }
    const db::Bytes encoded = decompressZstd(*entry);
    return grepOutputOf(proto::readBinary<dict::v1::GrepResponse>(asChars(encoded)));
}

void DictCacheEntries::putGrep(const dict::v1::GrepResponse& response,
                               const std::string& dictionaryUuid, const std::string& query,
                               std::int64_t nowMillis) {
    const std::string encoded = proto::writeBinary(response);
    m_database.dictGrepCacheDao().putGrep(dictionaryUuid, query, compressZstd(encoded),
                                          static_cast<std::int64_t>(encoded.size()), nowMillis,
                                          kGrepTimeToLiveMillis);
}

DictGrepOutput grepOutputOf(dict::v1::GrepResponse response) {
    DictGrepOutput output;
    output.matchGroups = buildMatchGroups(response);
    output.articlesByTitle = grepArticlesSortedByTitle(response);
    output.response = std::move(response);
    return output;
}

}  // namespace mivor::app
