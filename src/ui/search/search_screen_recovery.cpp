// The search screen's history recovery: which source a query was last used
// with, and where its view was left. The newest recovery wins: each step
// checks that the screen lives and that the recovery generation is still
// the one it started with.

#include "ui/search/search_screen.h"

#include "core/white_space.h"
#include "ui/common/infinite_scroll_controller.h"
#include "ui/common/ui_timer.h"
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/search_controller.h"
#include "ui/controllers/search_history_controller.h"
#include "ui/foundation/screen_action.h"
#include "ui/search/grep_search_results.h"
#include "ui/search/phrase_search_results.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <map>
#include <utility>

namespace mivor::ui {
namespace {

constexpr std::chrono::milliseconds kRecoverySpinnerDelay{150};
constexpr std::int64_t kPageForwardMargin = 50;

}  // namespace

std::uint64_t SearchScreen::beginRecovery() {
    const std::uint64_t generation = ++m_recoveryGeneration;
    m_isRecovering = true;
    m_showRecoverySpinner = false;
    m_pendingArticleScrollPosition.reset();
    m_pendingGrepAux.reset();
    m_articleInitialPosition.reset();
    m_recoverySpinnerTimer->start(kRecoverySpinnerDelay, [screen = ScreenLifetime(this), this] {
        if (screen.alive() && m_isRecovering) {
            m_showRecoverySpinner = true;
            rebuild();
        }
    });
    rebuild();
    return generation;
}

void SearchScreen::endRecovery() {
    m_recoverySpinnerTimer->stop();
    m_isRecovering = false;
    m_showRecoverySpinner = false;
}

void SearchScreen::abandonRecovery() {
    if (!m_isRecovering) {
        return;
    }
    ++m_recoveryGeneration;
    endRecovery();
    m_pendingArticleScrollPosition.reset();
    m_pendingGrepAux.reset();
    m_articleInitialPosition.reset();
    rebuild();
}

bool SearchScreen::isSourceAvailable(const SearchSourceKey& source) const {
    if (source.kind() == SearchSourceKey::Kind::deck) {
        return true;
    }
    return std::any_of(m_dictionaries.begin(), m_dictionaries.end(), [&](const dict::v1::Dictionary& dictionary) {
        return dictionary.dictionary_uuid() == source.dictionaryUuid();
    });
}

QCoro::Task<void> SearchScreen::tryRecover(std::string deckUuid, std::string query,
                                            std::optional<SearchSourceKey> explicitSource, bool suppressGrepRestore) {
    if (query.empty()) {
        co_return;
    }
    ScreenLifetime screen(this);
    const std::uint64_t generation = beginRecovery();
    Result<SearchHistoryLookup> found =
        co_await attempt(m_searchHistoryController->lookupForRecovery(deckUuid, query, explicitSource));
    const auto current = [&] { return screen.alive() && generation == m_recoveryGeneration; };
    if (!current()) {
        co_return;
    }
    endRecovery();
    if (!found.ok()) {
        m_lookupDictionaryUuid.reset();
        m_grepDictionaryUuid.reset();
        rebuild();
        co_await runSearch();
        co_return;
    }
    const std::optional<SearchSourceKey> source = explicitSource ? explicitSource : found.value().resolvedSource;
    if (!source || !isSourceAvailable(*source)) {
        m_lookupDictionaryUuid.reset();
        m_grepDictionaryUuid.reset();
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
        if (record->scrollPosition) {
            if (const auto* article = std::get_if<ArticleScrollPosition>(&*record->scrollPosition)) {
                m_pendingArticleScrollPosition = *article;
            }
        }
        m_pendingGrepAux = record->grepAux;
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
        m_grepGrouping = grepAnchor->grouping;
        // The grep's own record, once answered, keeps the anchor it opens at.
        m_viewPositions[{deckUuid, query, source->stableId()}] = SearchScrollPosition(*grepAnchor);
    }
    if (source->kind() != SearchSourceKey::Kind::deck) {
        m_searchHistoryController->cancel();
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
        co_await runRecoveryPageForwardLoop(anchor, generation);
        if (!current()) {
            co_return;
        }
        m_scrollPosition = anchor;
        notePosition(query, SearchSourceKey::deck());
        applyListScrollAnchor(anchor, generation);
    } else if (isLookup && aux) {
        start(reconstructGrepBackToGrep(deckUuid, generation, *aux, source->dictionaryUuid(), query),
              "Restoring the grep view failed");
    } else if (source->kind() == SearchSourceKey::Kind::grep && grepAnchor) {
        const GrepListScrollAnchor anchor = *grepAnchor;
        afterNextFrame([screen, this, generation, anchor] {
            if (screen.alive() && generation == m_recoveryGeneration) {
                jumpToGrepAnchor(anchor, true);
            }
        });
    }
}

QCoro::Task<void> SearchScreen::dispatchSource(SearchSourceKey source) {
    switch (source.kind()) {
    case SearchSourceKey::Kind::deck:
        m_lookupDictionaryUuid.reset();
        m_grepDictionaryUuid.reset();
        rebuild();
        co_await runSearch();
        break;
    case SearchSourceKey::Kind::lookup:
        m_lookupDictionaryUuid = source.dictionaryUuid();
        m_grepDictionaryUuid.reset();
        rebuild();
        if (!normalizedQuery().empty() && m_selectedDeckUuid) {
            co_await runDictLookup(source.dictionaryUuid());
        }
        break;
    case SearchSourceKey::Kind::grep:
        m_grepDictionaryUuid = source.dictionaryUuid();
        m_lookupDictionaryUuid.reset();
        m_grepResult.reset();
        m_grepError.reset();
        m_isGrepFailed = false;
        m_isGrepDone = false;
        rebuild();
        if (!normalizedQuery().empty() && m_selectedDeckUuid) {
            co_await runGrepSearch(source.dictionaryUuid());
        }
        break;
    }
}

QCoro::Task<void> SearchScreen::runRecoveryPageForwardLoop(ListScrollAnchor anchor, std::uint64_t generation) {
    if (!m_totalCount) {
        co_return;
    }
    const std::size_t target =
        static_cast<std::size_t>(std::clamp<std::int64_t>(anchor.anchorIndex + kPageForwardMargin, 0, *m_totalCount));
    ScreenLifetime screen(this);
    m_isRecoveryPaging = true;
    while (m_results.size() < target && m_hasMore) {
        if (!screen.alive() || generation != m_recoveryGeneration) {
            break;
        }
        const std::size_t before = m_results.size();
        co_await loadNextPage();
        if (!screen.alive() || generation != m_recoveryGeneration) {
            break;
        }
        // A failed page keeps its more-pages flag: asking again would never
        // end, so the loop stops at the first page that adds nothing.
        if (m_results.size() == before) {
            break;
        }
    }
    if (screen.alive()) {
        m_isRecoveryPaging = false;
    }
}

std::optional<int> SearchScreen::rowOffset(std::size_t index, double fraction) const {
    auto* area = qobject_cast<QScrollArea*>(m_infiniteScroll->scrollArea());
    QWidget* page = area != nullptr ? area->widget() : nullptr;
    if (page == nullptr || index >= m_results.size()) {
        return std::nullopt;
    }
    QWidget* row = m_resultsView->row(m_results[index].phraseUuid);
    if (row != nullptr && row->height() > 0 && page->isAncestorOf(row)) {
        return row->mapTo(page, QPoint()).y() + static_cast<int>(fraction * row->height());
    }
    return std::nullopt;
}

std::optional<int> SearchScreen::anchorOffset(const ListScrollAnchor& anchor, std::size_t index) const {
    // A capture anywhere above the first row's top takes that row with no
    // fraction: the view was left at its top, with the query field and the
    // deck choice in sight, and comes back there.
    if (anchor.anchorIndex == 0 && anchor.fractionIntoAnchor == 0.0) {
        return 0;
    }
    return rowOffset(index, anchor.fractionIntoAnchor);
}

void SearchScreen::applyListScrollAnchor(ListScrollAnchor anchor, std::uint64_t generation) {
    afterNextFrame([screen = ScreenLifetime(this), this, anchor, generation] {
        if (!screen.alive() || generation != m_recoveryGeneration || m_results.empty()) {
            return;
        }
        std::size_t index = static_cast<std::size_t>(
            std::clamp<std::int64_t>(anchor.anchorIndex, 0, static_cast<std::int64_t>(m_results.size()) - 1));
        if (anchor.anchorKey) {
            if (const auto found = m_stableIdToIndex.find(*anchor.anchorKey); found != m_stableIdToIndex.end()) {
                index = static_cast<std::size_t>(found->second);
            }
        }
        if (index >= m_resultCardKeys.size() || !m_infiniteScroll->isAttached()) {
            return;
        }
        if (const std::optional<int> offset = anchorOffset(anchor, index)) {
            jumpPage(*offset);
        }
        // The second pass corrects for rows laid out since; it is captured
        // like a user scroll.
        afterNextFrame([screen, this, index, anchor, generation] {
            m_ignoreNextScrollEnd = false;
            if (!screen.alive() || generation != m_recoveryGeneration) {
                return;
            }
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
    if (!m_grepResult || m_grepCards == nullptr || m_grepCards->cards().empty()) {
        return;
    }
    std::map<std::string, std::size_t> byKey;
    if (anchor.grouping == GrepGrouping::byMatch && m_grepResult->matchGroups) {
        for (std::size_t i = 0; i < m_grepResult->matchGroups->size(); ++i) {
            byKey[(*m_grepResult->matchGroups)[i].lineText] = i;
        }
    } else if (anchor.grouping == GrepGrouping::byArticle && m_grepResult->sortedGrepArticles) {
        for (std::size_t i = 0; i < m_grepResult->sortedGrepArticles->size(); ++i) {
            byKey[(*m_grepResult->sortedGrepArticles)[i].article_uuid()] = i;
        }
    }
    const std::size_t count = m_grepCards->cards().size();
    std::size_t index = static_cast<std::size_t>(
        std::clamp<std::int64_t>(anchor.anchorIndex, 0, static_cast<std::int64_t>(count) - 1));
    if (anchor.anchorKey) {
        if (const auto found = byKey.find(*anchor.anchorKey); found != byKey.end()) {
            index = found->second;
        }
    }
    auto* area = qobject_cast<QScrollArea*>(m_infiniteScroll->scrollArea());
    QWidget* page = area != nullptr ? area->widget() : nullptr;
    if (index >= count || page == nullptr) {
        return;
    }
    QWidget* card = m_grepCards->cards()[index]->parentWidget();
    if (card == nullptr || card->height() <= 0 || !page->isAncestorOf(card)) {
        return;
    }
    const int offset = card->mapTo(page, QPoint()).y() + static_cast<int>(anchor.fractionIntoAnchor * card->height());
    if (suppressScrollPersist) {
        jumpPage(offset);
        return;
    }
    QScrollBar* bar = m_infiniteScroll->scrollBar();
    if (bar != nullptr) {
        m_infiniteScroll->jumpToEdge(std::clamp(offset, bar->minimum(), bar->maximum()));
    }
}

QCoro::Task<void> SearchScreen::reconstructGrepBackToGrep(std::string deckUuid, std::uint64_t generation, GrepAux aux,
                                                          std::string shownDictionaryUuid, std::string shownQuery) {
    ScreenLifetime screen(this);
    const auto current = [&] { return screen.alive() && generation == m_recoveryGeneration; };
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
    if (m_lookupDictionaryUuid != shownDictionaryUuid || normalizedQuery() != shownQuery) {
        co_return;
    }
    m_savedGrepView = GrepViewState{answer.value(), anchor ? anchor->grouping : aux.grouping, aux.grepDictionaryUuid,
                                    aux.grepQuery, 0, anchor};
    setSavedGrepView(true);
    rebuildDictViews();
}

}  // namespace mivor::ui
