// The dictionary operations over the caches and the service's long tasks.
// Cache reads come first and may end the operation with their failure; the
// service is asked only for what the caches lack; its answer is stored entry
// by entry, a failed write logged and skipped.

#include "application/usecases/dict_use_cases.h"

#include "application/usecases/dict_cache_use_cases.h"
#include "application/usecases/refresh_dictionary_cache.h"
#include "database/settings_dao.h"
#include "protocol/long_task_poller.h"
#include "protocol/messages/dict_messages.h"
#include "protocol/messages/json_writer.h"
#include "protocol/messages/map_key_order.h"

#include <optional>
#include <utility>
#include <variant>

namespace mivor::app {

namespace {

using long_task::v1::Task;

constexpr const char* kLookupPath = "/v1/dict/lookup";
constexpr const char* kLookupByUuidPath = "/v1/dict/lookup-uuid";
constexpr const char* kGrepPath = "/v1/dict/grep";

// The response's articles in the order the service wrote them (recorded by
// the JSON reader relative to the response).
ArticlesByKey articlesInServiceOrder(const dict::v1::LookupResponse& response,
                                     const proto::MapKeyOrder& order) {
    ArticlesByKey entries;
    for (const auto& [key, articles] :
         proto::orderedEntries(response.articles(), order.keys("articles"))) {
        entries.emplace_back(key, *articles);
    }
    return entries;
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

void DictUseCases::storeArticles(const dict::v1::ArticleList& articles,
                                 const std::string& dictionaryUuid, std::int64_t nowMillis) {
    for (const dict::v1::Article& article : articles.articles()) {
        try {
            m_cache.putArticle(article, dictionaryUuid, nowMillis);
        } catch (const std::exception& failure) {
            m_logger.warning("dict_article_cache write failed for " + dictionaryUuid + "/" +
                             article.article_uuid() + ": " + failure.what());
        }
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

    std::string body = proto::writeJson(
        proto::makeLookupRequest({input.dictionaryUuid, std::move(cached.missing)}));
    protocol::LongTaskPoller<ArticlesByKey>::OrderedParseSuccess parse =
        [](const Task& task, const proto::MapKeyOrder& order) {
            return articlesInServiceOrder(task.lookup_response(), order.below("lookupResponse"));
        };
    const protocol::LongTaskPoller<ArticlesByKey> poller(
        m_api, kLookupPath, budgetOf(kLookupBudget), std::move(parse), std::move(body));
    protocol::LongTaskResult<ArticlesByKey> result = co_await poller.run();
    if (auto* failure = std::get_if<protocol::LongTaskFailure>(&result)) {
        output.failureMessage = std::move(failure->message);
        co_return output;
    }

    ArticlesByKey fetched =
        std::get<protocol::LongTaskSuccess<ArticlesByKey>>(std::move(result)).value;
    for (const auto& [word, articles] : fetched) {
        storeArticles(articles, input.dictionaryUuid, now);
        try {
            m_cache.putLookup(articles, input.dictionaryUuid, word, now);
        } catch (const std::exception& failure) {
            m_logger.warning("dict_lookup_cache write failed for " + input.dictionaryUuid + "/" +
                             word + ": " + failure.what());
        }
    }
    output.articlesByWord = std::move(cached.found);
    for (auto& [word, articles] : fetched) {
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
    protocol::LongTaskPoller<ArticlesByKey>::OrderedParseSuccess parse =
        [](const Task& task, const proto::MapKeyOrder& order) {
            return articlesInServiceOrder(task.lookup_uuid_response().result(),
                                          order.below("lookupUuidResponse.result"));
        };
    const protocol::LongTaskPoller<ArticlesByKey> poller(
        m_api, kLookupByUuidPath, budgetOf(kLookupByUuidBudget), std::move(parse), std::move(body));
    protocol::LongTaskResult<ArticlesByKey> result = co_await poller.run();
    if (auto* failure = std::get_if<protocol::LongTaskFailure>(&result)) {
        output.failureMessage = std::move(failure->message);
        co_return output;
    }

    output.articles = std::get<protocol::LongTaskSuccess<ArticlesByKey>>(std::move(result)).value;
    for (const auto& entry : output.articles) {
        storeArticles(entry.second, input.dictionaryUuid, now);
    }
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
