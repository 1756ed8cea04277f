/*
 * Keeps the dictionaries the search screen offers for one deck. setDeck reads the deck's source
 * and target languages, and reload reads the cached dictionary list and the deck's saved order
 * together, keeps the dictionaries whose languages match and merges them with that order. Each
 * reload takes a Newest ticket first, so an answer that arrives after a later reload began, or
 * after the owning screen ended, changes nothing. orderToSave, applySaved and applyDefault keep
 * m_dictionaries and m_savedOrder in step when the order is edited, and needsRefresh reads the
 * same state.
 */
#include "ui/search/search_dictionary_order.h"

#include "core/app_logger.h"
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/dictionary_order.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kSearchDictionaryOrderLogger = "mivor_search";

void logOrderWarning(const std::string& text) {
    core::AppLogger::instance(kSearchDictionaryOrderLogger).warning(text);
}

}  // namespace

SearchDictionaryOrder::SearchDictionaryOrder(DictController& dict, ScreenLifetime lifetime)
    : m_dict(dict), m_lifetime(std::move(lifetime)) {}

void SearchDictionaryOrder::setDeck(const std::optional<std::vector<db::Deck>>& decks,
                                    const std::optional<std::string>& deckUuid) {
    // Both languages are reset first, so an unknown deck, a missing deck list or an unreadable
    // target list all leave them unset, which reload treats as nothing to offer.
    m_sourceLanguage.reset();
    m_targetLanguages.reset();
    if (!deckUuid || !decks) {
        return;
    }
    for (const db::Deck& deck : *decks) {
        if (deck.deckUuid == *deckUuid) {
            m_sourceLanguage = deck.sourceLanguage;
            // Read here, not through targetLanguagesOr: an unreadable list
            // leaves the languages unknown (nothing offered, nothing read,
            // the fault logged), which no fallback list can say.
            try {
                m_targetLanguages = deck.targetLanguageList();
            } catch (const std::exception& error) {
                logOrderWarning(std::string("Unreadable target languages of deck ") + deck.deckUuid + ": " +
                                error.what());
            }
            return;
        }
    }
}

bool SearchDictionaryOrder::offers(const std::string& dictionaryUuid) const {
    return std::any_of(m_dictionaries.begin(), m_dictionaries.end(), [&](const dict::v1::Dictionary& dictionary) {
        return dictionary.dictionary_uuid() == dictionaryUuid;
    });
}

QCoro::Task<SearchDictionaryOrder::Reload> SearchDictionaryOrder::reload(
    std::optional<std::string> deckUuid, std::optional<std::vector<dict::v1::Dictionary>> preloaded) {
    // The ticket is taken before the early return too, so a clearing reload also supersedes any
    // reload still waiting on its reads.
    const Newest::Ticket latest = m_reloads.take();
    if (!deckUuid || !m_sourceLanguage || !m_targetLanguages) {
        m_loading = false;
        m_dictionaries.clear();
        m_savedOrder.clear();
        co_return Reload::cleared;
    }
    m_loading = true;
    // Copied before any await, so the liveness check after the reads goes through this frame's
    // copy and not through `this`.
    const ScreenLifetime lifetime = m_lifetime;
    // Both reads start at once.
    std::optional<QCoro::Task<Result<app::GetCachedDictionariesResponse>>> listRead;
    if (!preloaded) {
        listRead.emplace(attempt(m_dict.getCachedDictionaries()));
    }
    QCoro::Task<Result<app::GetDictionaryOrderResponse>> orderRead = attempt(m_dict.getDictionaryOrder(*deckUuid));
    std::optional<std::vector<dict::v1::Dictionary>> list = std::move(preloaded);
    if (listRead) {
        Result<app::GetCachedDictionariesResponse> read = co_await std::move(*listRead);
        if (read.ok() && read.value().dictionaries) {
            list = read.value().dictionaries;
        } else {
            // A failed read (also a refused one, which carries no list)
            // keeps the dictionaries offered now.
            logOrderWarning("Failed to load cached dictionaries: " +
                            (read.ok() ? read.value().error.value_or(std::string()) : read.error()));
        }
    }
    std::vector<std::string> order;
    Result<app::GetDictionaryOrderResponse> orderAnswer = co_await std::move(orderRead);
    if (orderAnswer.ok()) {
        order = orderAnswer.value().order.value_or(std::vector<std::string>());
    } else {
        logOrderWarning("Failed to load dictionary order: " + orderAnswer.error());
    }
    // Checked only after both awaits: if another reload took a ticket meanwhile, latest() is
    // false, and this one leaves m_loading and the list to that reload.
    if (!lifetime.alive() || !latest()) {
        co_return Reload::superseded;
    }
    m_loading = false;
    // The list is missing only when the cached read failed with nothing preloaded; m_dictionaries
    // then stays as it was.
    if (!list) {
        co_return Reload::superseded;
    }
    std::vector<dict::v1::Dictionary> kept;
    // Example: a deck from en with targets {de, fr} keeps an en→fr dictionary and drops en→es and
    // de→fr.
    for (const auto& dictionary : *list) {
        const auto& targets = *m_targetLanguages;
        if (dictionary.source_language() == *m_sourceLanguage &&
            std::find(targets.begin(), targets.end(), dictionary.target_language()) != targets.end()) {
            kept.push_back(dictionary);
        }
    }
    // The whole order is stored, including uuids of dictionaries dropped above, so that
    // orderToSave can still append them.
    m_dictionaries = mergeDictionaryOrder(kept, order);
    m_savedOrder = order;
    co_return Reload::loaded;
}

std::vector<std::string> SearchDictionaryOrder::orderToSave(const std::vector<dict::v1::Dictionary>& list) const {
    std::vector<std::string> order;
    for (const auto& dictionary : list) {
        order.push_back(dictionary.dictionary_uuid());
    }
    // Example: the dialog shows B, A and the saved order is A, C, B; the result is B, A, C, so C,
    // not shown now, stays in the saved order at the end.
    for (const std::string& uuid : m_savedOrder) {
        if (std::find(order.begin(), order.end(), uuid) == order.end()) {
            order.push_back(uuid);
        }
    }
    return order;
}

void SearchDictionaryOrder::applySaved(std::vector<dict::v1::Dictionary> list, std::vector<std::string> order) {
    m_dictionaries = std::move(list);
    m_savedOrder = std::move(order);
}

void SearchDictionaryOrder::applyDefault() {
    // Re-merged with an empty order, which puts the dictionaries offered now into the default
    // order without reading them again.
    m_dictionaries = mergeDictionaryOrder(m_dictionaries, {});
    m_savedOrder.clear();
}

bool SearchDictionaryOrder::needsRefresh() const {
    // True only when target languages are known and non-empty, nothing is offered, and
    // setRefreshing(true) is not in effect.
    return m_dictionaries.empty() && m_targetLanguages && !m_targetLanguages->empty() && !m_isRefreshing;
}

}  // namespace mivor::ui
