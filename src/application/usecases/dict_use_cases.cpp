// The dictionary operations over the caches and the service's long tasks.
// Cache reads come first and may end the operation with their failure; the
// service is asked only for what the caches lack; its answer is stored in one
// transaction, a failed write logged and skipped. A look-up answer is keyed
// by the words asked: an entry for any other word is dropped unread, so no
// answer can make the worker store (and trim after) more than it asked for.
// A look-up by UUID keeps, likewise, only the one article it asked for.

#include "application/usecases/dict_use_cases.h"

#include "application/usecases/dict_cache_use_cases.h"
#include "application/usecases/refresh_dictionary_cache.h"
#include "database/settings_dao.h"
#include "protocol/long_task_poller.h"
#include "protocol/messages/dict_messages.h"
#include "protocol/messages/json_writer.h"
#include "protocol/messages/map_key_order.h"

#include <exception>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>

namespace mivor::app {

namespace {

using long_task::v1::Task;

constexpr const char* kLookupPath = "/v1/dict/lookup";
constexpr const char* kLookupByUuidPath = "/v1/dict/lookup-uuid";
constexpr const char* kGrepPath = "/v1/dict/grep";

// A look-up-by-UUID answer cut to the article asked.
struct AskedArticleAnswer {
    // One entry, under the service's key of the list that holds the article,
    // with that article alone; empty when the answer does not hold it.
    ArticlesByKey entries;
    // How many articles of the answer were dropped: every other one, and
    // every copy of the asked one after the first.
    std::size_t dropped = 0;
};

// The first copy of `articleUuid` in the order the service wrote its map
// (recorded by the JSON reader relative to the response) and its lists.
AskedArticleAnswer askedArticleOf(const dict::v1::LookupResponse& response,
                                  const proto::MapKeyOrder& order,
                                  const std::string& articleUuid) {
    AskedArticleAnswer answer;
    for (const auto& [key, articles] :
         proto::orderedEntries(response.articles(), order.keys("articles"))) {
        for (const dict::v1::Article& article : articles->articles()) {
            if (answer.entries.empty() && article.article_uuid() == articleUuid) {
                dict::v1::ArticleList alone;
                *alone.add_articles() = article;
                answer.entries.emplace_back(key, std::move(alone));
            } else {
                ++answer.dropped;
            }
        }
    }
    return answer;
}

// A look-up answer cut to the words asked.
struct AskedWordsAnswer {
    // The asked words' entries in the order the service wrote them.
    ArticlesByKey entries;
    // How many entries named a word that was not asked.
    std::size_t unasked = 0;
};

AskedWordsAnswer askedWordsOf(const dict::v1::LookupResponse& response,
                              const proto::MapKeyOrder& order,
                              const std::unordered_set<std::string>& asked) {
    AskedWordsAnswer answer;
    for (const auto& [key, articles] :
         proto::orderedEntries(response.articles(), order.keys("articles"))) {
        if (asked.contains(key)) {
            answer.entries.emplace_back(key, *articles);
        } else {
            ++answer.unasked;
        }
    }
    return answer;
}

// Replaces the entry of `key` in place, or appends it.
void putEntry(ArticlesByKey& entries, std::string key, dict::v1::ArticleList articles) {
    for (auto& entry : entries) {
        if (entry.first == key) {
            entry.second = std::move(articles);
            return;
        }
    }
    entries.emplace_back(std::move(key), std::move(articles));
}

template <class T>
std::chrono::microseconds budgetOf(T duration) {
    return std::chrono::duration_cast<std::chrono::microseconds>(duration);
}

}  // namespace

DictUseCases::DictUseCases(protocol::ApiClient& api, db::MivorDatabase& database,
                           core::AppLogger& logger)
    : m_api(api), m_database(database), m_logger(logger), m_cache(database) {}

void DictUseCases::storeAnswer(const ArticlesByKey& answer, const std::string& dictionaryUuid,
                               std::int64_t nowMillis, DictCacheEntries::LookupEntries lookups) {
    try {
        m_cache.storeAnswer(answer, dictionaryUuid, nowMillis, lookups,
                            [this](const std::string& text) { m_logger.warning(text); });
    } catch (const std::exception& failure) {
        m_logger.warning("dict cache write failed for " + dictionaryUuid +
                         ": answer not stored: " + failure.what());
    }
}

asio::awaitable<DictLookupOutput> DictUseCases::lookup(DictLookupInput input) {
    const std::int64_t now = millisNow(m_database.clock());
    DictCacheEntries::CachedWords cached = m_cache.readWords(
        input.dictionaryUuid, lookupWordsOf(input), now, DictCacheEntries::IncompleteEntry::Delete);
    DictLookupOutput output;
    if (cached.missing.empty()) {
        output.articlesByWord = std::move(cached.found);
        co_return output;
    }

    std::unordered_set<std::string> asked(cached.missing.begin(), cached.missing.end());
    std::string body = proto::writeJson(
        proto::makeLookupRequest({input.dictionaryUuid, std::move(cached.missing)}));
    protocol::LongTaskPoller<AskedWordsAnswer>::OrderedParseSuccess parse =
        [asked = std::move(asked)](const Task& task, const proto::MapKeyOrder& order) {
            return askedWordsOf(task.lookup_response(), order.below("lookupResponse"), asked);
        };
    const protocol::LongTaskPoller<AskedWordsAnswer> poller(
        m_api, kLookupPath, budgetOf(kLookupBudget), std::move(parse), std::move(body));
    protocol::LongTaskResult<AskedWordsAnswer> result = co_await poller.run();
    if (auto* failure = std::get_if<protocol::LongTaskFailure>(&result)) {
        output.failureMessage = std::move(failure->message);
        co_return output;
    }

    AskedWordsAnswer fetched =
        std::get<protocol::LongTaskSuccess<AskedWordsAnswer>>(std::move(result)).value;
    if (fetched.unasked > 0) {
        m_logger.warning("dict lookup answer for " + input.dictionaryUuid + ": dropped " +
                         std::to_string(fetched.unasked) + " words that were not asked");
    }
    storeAnswer(fetched.entries, input.dictionaryUuid, now, DictCacheEntries::LookupEntries::Write);
    output.articlesByWord = std::move(cached.found);
    for (auto& [word, articles] : fetched.entries) {
        putEntry(output.articlesByWord, std::move(word), std::move(articles));
    }
    co_return output;
}

asio::awaitable<DictLookupByUuidOutput> DictUseCases::lookupByUuid(DictLookupByUuidInput input) {
    const std::int64_t now = millisNow(m_database.clock());
    DictLookupByUuidOutput output;
    if (std::optional<dict::v1::Article> cached =
            m_cache.getArticle(input.dictionaryUuid, input.articleUuid, now)) {
        dict::v1::ArticleList list;
        *list.add_articles() = *cached;
        output.articles.emplace_back(cached->title(), std::move(list));
        co_return output;
    }

    std::string body =
        proto::writeJson(proto::makeLookupByUuidRequest({input.dictionaryUuid, input.articleUuid}));
    protocol::LongTaskPoller<AskedArticleAnswer>::OrderedParseSuccess parse =
        [articleUuid = input.articleUuid](const Task& task, const proto::MapKeyOrder& order) {
            return askedArticleOf(task.lookup_uuid_response().result(),
                                  order.below("lookupUuidResponse.result"), articleUuid);
        };
    const protocol::LongTaskPoller<AskedArticleAnswer> poller(
        m_api, kLookupByUuidPath, budgetOf(kLookupByUuidBudget), std::move(parse), std::move(body));
    protocol::LongTaskResult<AskedArticleAnswer> result = co_await poller.run();
    if (auto* failure = std::get_if<protocol::LongTaskFailure>(&result)) {
        output.failureMessage = std::move(failure->message);
        co_return output;
    }

    AskedArticleAnswer fetched =
        std::get<protocol::LongTaskSuccess<AskedArticleAnswer>>(std::move(result)).value;
    if (fetched.dropped > 0) {
        m_logger.warning("dict lookup-uuid answer for " + input.dictionaryUuid + "/" +
                         input.articleUuid + ": dropped " + std::to_string(fetched.dropped) +
                         " articles that were not asked");
    }
    if (!fetched.entries.empty()) {
        storeAnswer(fetched.entries, input.dictionaryUuid, now,
                    DictCacheEntries::LookupEntries::Skip);
    }
    output.articles = std::move(fetched.entries);
    co_return output;
}

asio::awaitable<DictGrepOutput> DictUseCases::grep(DictGrepInput input) {
    const std::int64_t now = millisNow(m_database.clock());
    if (std::optional<DictGrepOutput> cached =
            m_cache.getGrep(input.dictionaryUuid, input.query, now)) {
        co_return std::move(*cached);
    }

    std::string body =
        proto::writeJson(proto::makeGrepRequest({input.dictionaryUuid, input.query, false}));
    protocol::LongTaskPoller<dict::v1::GrepResponse>::ParseSuccess parse = [](const Task& task) {
        return task.grep_response();
    };
    const protocol::LongTaskPoller<dict::v1::GrepResponse> poller(
        m_api, kGrepPath, budgetOf(kGrepBudget), std::move(parse), std::move(body));
    protocol::LongTaskResult<dict::v1::GrepResponse> result = co_await poller.run();
    if (auto* failure = std::get_if<protocol::LongTaskFailure>(&result)) {
        DictGrepOutput output;
        output.failureMessage = std::move(failure->message);
        co_return output;
    }

    dict::v1::GrepResponse response =
        std::get<protocol::LongTaskSuccess<dict::v1::GrepResponse>>(std::move(result)).value;
    try {
        m_cache.putGrep(response, input.dictionaryUuid, input.query, now);
    } catch (const std::exception& failure) {
        m_logger.warning("dict_grep_cache write failed for " + input.dictionaryUuid + "/" +
                         input.query + ": " + failure.what());
    }
    co_return grepOutputOf(std::move(response));
}

asio::awaitable<void> DictUseCases::refresh() {
    co_await refreshDictionaryCache(m_api, m_database);
}

asio::awaitable<std::vector<dict::v1::Dictionary>> DictUseCases::refreshAndGetCached() {
    co_await refresh();
    std::optional<std::vector<dict::v1::Dictionary>> stored;
    try {
        stored = m_database.settingsDao().getDictionaries();
    } catch (const std::exception&) {
        // A list that cannot be read counts as none.
    }
    co_return stored.value_or(std::vector<dict::v1::Dictionary>{});
}

}  // namespace mivor::app
