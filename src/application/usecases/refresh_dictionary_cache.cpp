/*
 * Refreshes the stored dictionary list. After a health check it collects each deck's (source,
 * target) pairs once and posts them to the service with a bounded body. It then checks the
 * answer's status, entry count and text lengths and saves the list into settings.
 * refreshDictionaryCache wraps refreshSteps so that any failure becomes one severe log line
 * instead of an exception. postBounded keeps the request's arguments out of the awaited
 * expression.
 */
#include "application/usecases/refresh_dictionary_cache.h"

#include "core/app_logger.h"
#include "core/errors.h"
#include "database/deck_dao.h"
#include "database/settings_dao.h"
#include "protocol/http_errors.h"
#include "protocol/messages/dict_messages.h"
#include "protocol/messages/json_reader.h"
#include "protocol/messages/json_writer.h"

#include <algorithm>
#include <exception>
#include <optional>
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
    // The set keeps the first occurrence only. Example: decks en→[de, fr] and en→[de] give two
    // pairs, en-de then en-fr.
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

std::size_t characterCount(const std::string& text) {
    // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx); for example, "é" is two
    // bytes but counts as one character.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

[[noreturn]] void refuseList(const std::string& reason) {
    throw core::PlainException("Dictionary list refused: " + reason);
}

void requireShortText(const std::string& text, const char* field) {
    const std::size_t length = characterCount(text);
    // The limit is in characters, not bytes, so 256 multibyte characters still pass.
    if (length > kMaxDictionaryTextLength) {
        refuseList(std::string("a ") + field + " of " + std::to_string(length) +
                   " characters exceeds " + std::to_string(kMaxDictionaryTextLength));
    }
}

dict::v1::DictionaryList dictionaryListOf(const protocol::HttpResponse& response) {
    dict::v1::DictionaryList list;
    try {
        // Any parse failure is rethrown as a PlainException that carries its text, so the severe
        // log line shows the cause.
        list = proto::readJson<dict::v1::DictionaryList>(response.bodyText());
    } catch (const std::exception& failure) {
        throw core::PlainException(
            std::string("Failed to parse supported dictionaries response: ") + failure.what());
    }
    const auto entries = static_cast<std::size_t>(list.dictionaries_size());
    // Checked before the entries are walked, so an oversized list is refused without any per-entry
    // checks.
    if (entries > kMaxDictionaryListEntries) {
        refuseList(std::to_string(entries) + " entries exceeds " +
                   std::to_string(kMaxDictionaryListEntries));
    }
    for (const dict::v1::Dictionary& entry : list.dictionaries()) {
        requireShortText(entry.name(), "name");
        requireShortText(entry.dictionary_uuid(), "dictionaryUuid");
        requireShortText(entry.source_language(), "sourceLanguage");
        requireShortText(entry.target_language(), "targetLanguage");
    }
    return list;
}

// The list request, with the body bounded. Not a coroutine: the arguments
// stay out of a co_await expression, where g++ 12 destroys temporaries twice.
asio::awaitable<protocol::HttpResponse> postBounded(protocol::ApiClient& api, std::string body) {
    // The last argument caps the body size the client will read for this one request.
    return api.fetch(kSupportedPath, protocol::HttpMethod::Post, std::move(body), false,
                     protocol::HttpHeaders(), std::nullopt, kMaxDictionaryListBodyBytes);
}

// Steps that may fail; the caller logs the failure.
asio::awaitable<void> refreshSteps(protocol::ApiClient& api, db::MivorDatabase& database,
                                   core::AppLogger& logger) {
    const protocol::HealthStatusResponse health = co_await api.checkHealth();
    // Anything but healthy ends the refresh with a warning, not a failure, and leaves the stored
    // list untouched.
    if (health.healthStatus != protocol::HealthStatusType::healthy) {
        logger.warning("Dict cache refresh skipped: " + protocol::toString(health));
        co_return;
    }
    const std::vector<db::Deck> decks = database.deckDao().getAllDecks();
    if (decks.empty()) {
        // With no decks nothing is posted and the stored list keeps its old content.
        co_return;
    }
    std::string body =
        proto::writeJson(proto::makeSupportedDictionariesRequest(languagePairsOf(decks)));
    protocol::HttpResponse response;
    try {
        response = co_await postBounded(api, std::move(body));
    } catch (const protocol::HttpBodyTooLargeException&) {
        // Turns the client's size refusal into the same "Dictionary list refused" wording used for
        // the other limits.
        refuseList("body exceeds " + std::to_string(kMaxDictionaryListBodyBytes) + " bytes");
    }
    // A non-200 answer is refused before its body is read, so an error page is never parsed as a
    // list.
    if (response.statusCode != 200) {
        throw core::PlainException(std::string("POST ") + kSupportedPath + " failed with status " +
                                   std::to_string(response.statusCode));
    }
    const dict::v1::DictionaryList list = dictionaryListOf(response);
    // Runs only after every check has passed, so the stored list is either replaced whole or left
    // as it was.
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
    // Both handlers only record the text, so the single severe line is written after the try; an
    // exception not derived from std::exception gets a fixed text.
    try {
        co_await refreshSteps(api, database, *logger);
        // Success returns here, so the log line below runs only after a caught failure.
        co_return;
    } catch (const std::exception& failure) {
        failureText = failure.what();
    } catch (...) {
        failureText = "unknown failure";
    }
    logger->severe("Failed to refresh dictionary cache: " + failureText);
}

}  // namespace mivor::app
