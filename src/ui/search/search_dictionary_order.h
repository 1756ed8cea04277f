#pragma once

// The dictionaries the search screen offers for its deck: those of the
// deck's source language into one of its target languages, in the deck's
// saved order, the rest after them in the default order.
//
// Invariants:
// - Without a deck or its languages nothing is offered.
// - Every reload takes a Newest ticket; only the latest one applies, and
//   only while the owner lives. It is loading from the start of a reload
//   until the latest one has ended.
// - A failed read keeps the dictionaries offered now (a failed order read
//   applies the default order).
// - The saved order lists what the deck saved, also dictionaries not
//   offered now, so saving a new order keeps them.
// Interface thread only.

#include "database/rows/deck.h"
#include "protocol/messages/dict.pb.h"
#include "ui/foundation/screen_action.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {

class DictController;

class SearchDictionaryOrder {
public:
    // What a reload did.
    enum class Reload { superseded, cleared, loaded };

    // `dict` must outlive the order; `lifetime` is its owner's.
    SearchDictionaryOrder(DictController& dict, ScreenLifetime lifetime);

    // The deck shown (none: no deck): its languages, read from `decks`. A
    // deck whose stored target languages cannot be read has none (logged).
    void setDeck(const std::optional<std::vector<db::Deck>>& decks, const std::optional<std::string>& deckUuid);
    const std::optional<std::string>& sourceLanguage() const { return m_sourceLanguage; }
    const std::optional<std::vector<std::string>>& targetLanguages() const { return m_targetLanguages; }

    const std::vector<dict::v1::Dictionary>& dictionaries() const { return m_dictionaries; }
    const std::vector<std::string>& savedOrder() const { return m_savedOrder; }
    bool offers(const std::string& dictionaryUuid) const;
    // A reload runs whose answer is still to come: what is offered now may
    // be another deck's, or nothing yet.
    bool isLoading() const { return m_loading; }

    // Reads the cached dictionaries (unless `preloaded`) and the order of
    // `deckUuid` at once; clears the list at once without a deck or its
    // languages. Never throws.
    QCoro::Task<Reload> reload(std::optional<std::string> deckUuid,
                               std::optional<std::vector<dict::v1::Dictionary>> preloaded = std::nullopt);
    // The order to save for `list` as the dialog shows it: its uuids, then
    // the saved ones it does not show.
    std::vector<std::string> orderToSave(const std::vector<dict::v1::Dictionary>& list) const;
    // The worker saved `order`, shown as `list`.
    void applySaved(std::vector<dict::v1::Dictionary> list, std::vector<std::string> order);
    // The worker forgot the deck's order: the default order.
    void applyDefault();

    // With no dictionary offered but target languages known, a refresh of
    // the dictionaries is due, unless one is running.
    bool needsRefresh() const;
    void setRefreshing(bool refreshing) { m_isRefreshing = refreshing; }

private:
    DictController& m_dict;
    ScreenLifetime m_lifetime;
    std::optional<std::string> m_sourceLanguage;
    std::optional<std::vector<std::string>> m_targetLanguages;
    std::vector<dict::v1::Dictionary> m_dictionaries;
    std::vector<std::string> m_savedOrder;
    Newest m_reloads;
    bool m_loading = false;
    bool m_isRefreshing = false;
};

}  // namespace mivor::ui
