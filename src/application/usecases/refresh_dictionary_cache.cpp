#include "application/usecases/refresh_dictionary_cache.h"

#include "core/app_logger.h"
#include "core/errors.h"
#include "database/deck_dao.h"
#include "database/settings_dao.h"
#include "protocol/messages/dict_messages.h"
#include "protocol/messages/json_reader.h"
#include "protocol/messages/json_writer.h"

#include <exception>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mivor::app {

namespace {

constexpr const char* kLoggerName = "dict";
constexpr const char* kSupportedPath = "/v1/dict/supported";

// The pairs in the order first met: decks as read, targets as stored.
std::vector<dict::v1::LanguagePair> languagePairsOf(const std::vector<db::Deck>& decks) {
    std::vector<dict::v1::LanguagePair> pairs;
    std::set<std::pair<std::string, std::string>> seen;
    for (const db::Deck& deck : decks) {
        for (std::string& target : deck.targetLanguageList()) {
            if (seen.emplace(deck.sourceLanguage, target).second) {
                pairs.push_back(proto::makeLanguagePair({deck.sourceLanguage, std::move(target)}));
            }
        }
    }
    return pairs;
}

dict::v1::DictionaryList dictionaryListOf(const protocol::HttpResponse& response) {
    dict::v1::DictionaryList list;
    try {
        list = proto::readJson<dict::v1::DictionaryList>(response.bodyText());
    } catch (const std::exception& failure) {
        throw core::PlainException(
            std::string("Failed to parse supported dictionaries response: ") + failure.what());
    }
    const auto entries = static_cast<std::size_t>(list.dictionaries_size());
    if (entries > kMaxDictionaryListEntries) {
        throw core::PlainException("Dictionary list refused: " + std::to_string(entries) +
                                   " entries exceeds " + std::to_string(kMaxDictionaryListEntries));
    }
    return list;
}

// Steps that may fail; the caller logs the failure.
asio::awaitable<void> refreshSteps(protocol::ApiClient& api, db::MivorDatabase& database,
                                   core::AppLogger& logger) {
    const protocol::HealthStatusResponse health = co_await api.checkHealth();
    if (health.healthStatus != protocol::HealthStatusType::healthy) {
        logger.warning("Dict cache refresh skipped: " + protocol::toString(health));
        co_return;
    }
    const std::vector<db::Deck> decks = database.deckDao().getAllDecks();
    if (decks.empty()) {
        co_return;
    }
    std::string body =
        proto::writeJson(proto::makeSupportedDictionariesRequest(languagePairsOf(decks)));
    const protocol::HttpResponse response =
        co_await api.fetch(kSupportedPath, protocol::HttpMethod::Post, std::move(body));
    if (response.statusCode != 200) {
        throw core::PlainException(std::string("POST ") + kSupportedPath + " failed with status " +
                                   std::to_string(response.statusCode));
    }
    const dict::v1::DictionaryList list = dictionaryListOf(response);
    database.settingsDao().saveDictionaries(
        std::vector<dict::v1::Dictionary>(list.dictionaries().begin(), list.dictionaries().end()));
    logger.info("Dictionary cache refreshed: " + std::to_string(list.dictionaries_size()) +
                " dictionaries");
}

}  // namespace

asio::awaitable<void> refreshDictionaryCache(protocol::ApiClient& api,
                                             db::MivorDatabase& database) {
    core::AppLogger* logger = nullptr;
    try {
        logger = &core::AppLogger::instance(kLoggerName);
    } catch (const std::exception&) {
        // The name is taken by a logger made with other parameters; nothing
        // could report the refresh, so it does not run.
        co_return;
    }
    std::string failureText;
    try {
        co_await refreshSteps(api, database, *logger);
        co_return;
    } catch (const std::exception& failure) {
        failureText = failure.what();
    } catch (...) {
        failureText = "unknown failure";
    }
    logger->severe("Failed to refresh dictionary cache: " + failureText);
}

}  // namespace mivor::app
