// The search screen's glue to its recovery (SearchRecovery): which source a
// query was last used with, and where its view was left. The newest
// recovery wins: each step goes on only while the ticket its recovery took
// is current (the screen lives and no recovery began or was abandoned
// since).

#include "ui/search/search_screen.h"

#include "ui/common/infinite_scroll_controller.h"
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/search_history_controller.h"
#include "ui/foundation/screen_action.h"
#include "ui/search/phrase_search_results.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace mivor::ui {

Newest::Ticket SearchScreen::beginRecovery() {
    Newest::Ticket run = m_recovery->begin();
    m_dictViews->dropInitialPosition();
    rebuild();
    return run;
}

void SearchScreen::abandonRecovery() {
    if (!m_recovery->abandon()) {
        return;
    }
    m_dictViews->dropInitialPosition();
    rebuild();
}

bool SearchScreen::isSourceAvailable(const SearchSourceKey& source) const {
    return source.kind() == SearchSourceKey::Kind::deck || m_order->offers(source.dictionaryUuid());
}

QCoro::Task<void> SearchScreen::tryRecover(std::string deckUuid, std::string query,
                                            std::optional<SearchSourceKey> explicitSource, bool suppressGrepRestore) {
    if (query.empty()) {
        co_return;
    }
    const Newest::Ticket current = beginRecovery();
    Result<SearchHistoryLookup> found =
        co_await attempt(m_searchHistoryController->lookupForRecovery(deckUuid, query, explicitSource));
    if (!current()) {
        co_return;
    }
    m_recovery->end();
    if (!found.ok()) {
        m_dictViews->chooseDeck();
        rebuild();
        co_await runSearch();
        co_return;
    }
    const std::optional<SearchSourceKey> source = explicitSource ? explicitSource : found.value().resolvedSource;
    if (!source || !isSourceAvailable(*source)) {
        m_dictViews->chooseDeck();
        rebuild();
        co_await runSearch();
        co_return;
    }
    std::optional<SearchHistoryRecord> record = found.value().record;
    if (record && record->resultSignature != resultSignatureFor(*source, m_options, false)) {
        record.reset();
    }
    const bool isLookup = source->kind() == SearchSourceKey::Kind::lookup;
    if (!suppressGrepRestore && isLookup && record) {
        std::optional<ArticleScrollPosition> article;
        if (record->scrollPosition) {
            if (const auto* stored = std::get_if<ArticleScrollPosition>(&*record->scrollPosition)) {
                article = *stored;
            }
        }
        m_recovery->expectLookup(article, record->grepAux);
    }
    std::optional<GrepListScrollAnchor> grepAnchor;
    std::optional<ListScrollAnchor> listAnchor;
    if (record && record->scrollPosition) {
        if (const auto* anchor = std::get_if<GrepListScrollAnchor>(&*record->scrollPosition)) {
            grepAnchor = *anchor;
        } else if (const auto* list = std::get_if<ListScrollAnchor>(&*record->scrollPosition)) {
            listAnchor = *list;
        }
    }
    if (source->kind() == SearchSourceKey::Kind::grep && grepAnchor) {
        m_dictViews->setGrouping(grepAnchor->grouping);
        // The grep's own record, once answered, keeps the anchor it opens at.
        m_recorder->expectPosition(deckUuid, query, *source, SearchScrollPosition(*grepAnchor));
    }
    if (source->kind() != SearchSourceKey::Kind::deck) {
        m_recorder->cancelDeckRecord();
    }
    const std::optional<GrepAux> aux = !suppressGrepRestore && isLookup && record ? record->grepAux : std::nullopt;
    co_await dispatchSource(*source);
    if (!current()) {
        co_return;
    }
    if (source->kind() == SearchSourceKey::Kind::deck && record && record->scrollPosition) {
        // A grep anchor stored under the deck source counts as a list anchor.
        ListScrollAnchor anchor;
        if (listAnchor) {
            anchor = *listAnchor;
        } else if (grepAnchor) {
            anchor = ListScrollAnchor{grepAnchor->anchorKey, grepAnchor->anchorIndex, grepAnchor->fractionIntoAnchor};
        } else {
            co_return;
        }
        co_await runRecoveryPageForwardLoop(anchor, current);
        if (!current()) {
            co_return;
        }
        m_recorder->take(anchor, query, SearchSourceKey::deck());
        applyListScrollAnchor(anchor, current);
    } else if (isLookup && aux) {
        start(reconstructGrepBackToGrep(deckUuid, current, *aux, source->dictionaryUuid(), query),
              "Restoring the grep view failed");
    } else if (source->kind() == SearchSourceKey::Kind::grep && grepAnchor) {
        const GrepListScrollAnchor anchor = *grepAnchor;
        afterNextFrame([current, this, anchor] {
            if (current()) {
                jumpToGrepAnchor(anchor, true);
            }
        });
    }
}

QCoro::Task<void> SearchScreen::dispatchSource(SearchSourceKey source) {
    switch (source.kind()) {
    case SearchSourceKey::Kind::deck:
        m_dictViews->chooseDeck();
        rebuild();
        co_await runSearch();
        break;
    case SearchSourceKey::Kind::lookup:
        m_dictViews->chooseLookup(source.dictionaryUuid());
        rebuild();
        if (!normalizedQuery().empty() && m_selectedDeckUuid) {
            co_await runDictLookup(source.dictionaryUuid());
        }
        break;
    case SearchSourceKey::Kind::grep:
        m_dictViews->chooseGrep(source.dictionaryUuid());
        m_dictViews->clearGrepAnswer();
        rebuild();
        if (!normalizedQuery().empty() && m_selectedDeckUuid) {
            co_await runGrepSearch(source.dictionaryUuid());
        }
        break;
    }
}

QCoro::Task<void> SearchScreen::runRecoveryPageForwardLoop(ListScrollAnchor anchor, Newest::Ticket current) {
    if (!m_totalCount) {
        co_return;
    }
    const std::size_t target = SearchRecovery::pageForwardTarget(anchor, *m_totalCount);
    ScreenLifetime screen(this);
    m_recovery->setPaging(true);
    while (m_results.size() < target && m_hasMore) {
        if (!current()) {
            break;
        }
        const std::size_t before = m_results.size();
        co_await loadNextPage();
        if (!current()) {
            break;
        }
        // A failed page keeps its more-pages flag: asking again would never
        // end, so the loop stops at the first page that adds nothing.
        if (m_results.size() == before) {
            break;
        }
    }
    if (screen.alive()) {
        m_recovery->setPaging(false);
    }
}

std::optional<int> SearchScreen::rowOffset(std::size_t index, double fraction) const {
    auto* area = qobject_cast<QScrollArea*>(m_infiniteScroll->scrollArea());
    QWidget* page = area != nullptr ? area->widget() : nullptr;
    if (page == nullptr || index >= m_results.size()) {
        return std::nullopt;
    }
    const std::optional<std::pair<int, int>> box = deckRowBox(index, page);
    if (box && box->second > 0) {
        return box->first + static_cast<int>(fraction * box->second);
    }
    return std::nullopt;
}

std::optional<int> SearchScreen::anchorOffset(const ListScrollAnchor& anchor, std::size_t index) const {
    // A capture anywhere above the first row's top takes that row with no
    // fraction: the view was left at its top, with the query field and the
    // deck choice in sight, and comes back there.
    if (SearchRecovery::opensAtPageTop(anchor)) {
        return 0;
    }
    return rowOffset(index, anchor.fractionIntoAnchor);
}

void SearchScreen::layOutPageNow() {
    if (VirtualRowList* rows = m_resultsView->rowList()) {
        rows->layOutAncestorsNow();
    }
}

void SearchScreen::applyListScrollAnchor(ListScrollAnchor anchor, Newest::Ticket current) {
    afterNextFrame([screen = ScreenLifetime(this), this, anchor, current] {
        if (!current() || m_results.empty()) {
            return;
        }
        const std::size_t index = SearchRecovery::anchorRow(anchor, m_results.size(), m_stableIdToIndex);
        if (index >= m_resultCardKeys.size() || !m_infiniteScroll->isAttached()) {
            return;
        }
        // The page's range must hold the rows of the last page: a jump
        // clamped to the range before it would land higher up.
        layOutPageNow();
        if (const std::optional<int> offset = anchorOffset(anchor, index)) {
            m_scrollWatch->jump(*offset);
        }
        // The second pass corrects for rows laid out since; it is captured
        // like a user scroll.
        afterNextFrame([screen, this, index, anchor, current] {
            if (!screen.alive()) {
                return;
            }
            m_scrollWatch->treatNextScrollEndAsUsers();
            if (!current()) {
                return;
            }
            // The rows the jump brought into sight are measured now; the
            // correction is taken against the page as it is with them.
            layOutPageNow();
            if (const std::optional<int> offset = anchorOffset(anchor, index)) {
                QScrollBar* bar = m_infiniteScroll->scrollBar();
                if (bar != nullptr) {
                    m_infiniteScroll->jumpToEdge(std::clamp(*offset, bar->minimum(), bar->maximum()));
                }
            }
        });
    });
}

void SearchScreen::jumpToGrepAnchor(const GrepListScrollAnchor& anchor, bool suppressScrollPersist) {
    auto* area = qobject_cast<QScrollArea*>(m_infiniteScroll->scrollArea());
    const std::optional<int> offset = m_dictViews->grepAnchorOffset(anchor, area != nullptr ? area->widget() : nullptr);
    if (!offset) {
        return;
    }
    if (suppressScrollPersist) {
        m_scrollWatch->jump(*offset);
        return;
    }
    QScrollBar* bar = m_infiniteScroll->scrollBar();
    if (bar != nullptr) {
        m_infiniteScroll->jumpToEdge(std::clamp(*offset, bar->minimum(), bar->maximum()));
    }
}

QCoro::Task<void> SearchScreen::reconstructGrepBackToGrep(std::string deckUuid, Newest::Ticket current, GrepAux aux,
                                                          std::string shownDictionaryUuid, std::string shownQuery) {
    Result<SearchHistoryLookup> entry = co_await attempt(m_searchHistoryController->lookupForRecovery(
        deckUuid, aux.grepQuery, SearchSourceKey::grep(aux.grepDictionaryUuid), false));
    if (!current()) {
        co_return;
    }
    std::optional<GrepListScrollAnchor> anchor;
    if (entry.ok() && entry.value().record && entry.value().record->scrollPosition) {
        if (const auto* grep = std::get_if<GrepListScrollAnchor>(&*entry.value().record->scrollPosition)) {
            anchor = *grep;
        }
    }
    Result<app::DictGrepResponse> answer =
        co_await attempt(m_dictController->dictGrep(aux.grepDictionaryUuid, aux.grepQuery));
    if (!current() || !answer.ok() || !answer.value().success) {
        co_return;
    }
    // Typing no longer abandons the recovery here: the view is kept only
    // while the recovered article is still what the screen shows.
    if (m_dictViews->lookupDictionaryUuid() != shownDictionaryUuid || normalizedQuery() != shownQuery) {
        co_return;
    }
    m_dictViews->keepGrepView(SavedGrepView{answer.value(), anchor ? anchor->grouping : aux.grouping,
                                            aux.grepDictionaryUuid, aux.grepQuery, 0, anchor});
    rebuildDictViews();
}

}  // namespace mivor::ui
