// The search screen's history recording and scroll capture: the one deck
// record per query, the records of lookups, greps and articles opened from
// grep results, and the scroll position of the shown view, captured when a
// user scroll of the page ends and persisted 300 ms later (or at once when
// the view is left).

#include "ui/search/search_screen.h"

#include "core/white_space.h"
#include "ui/common/infinite_scroll_controller.h"
#include "ui/common/ui_timer.h"
#include "ui/controllers/search_history_controller.h"
#include "ui/foundation/screen_action.h"
#include "ui/search/article_hscrollbar.h"
#include "ui/search/grep_search_results.h"
#include "ui/search/phrase_search_results.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace mivor::ui {
namespace {

constexpr std::chrono::milliseconds kScrollPersistDelay{300};
// A wheel or key scroll has no release: it ends after this much quiet.
constexpr std::chrono::milliseconds kScrollQuietInterval{150};
constexpr std::chrono::milliseconds kExitWaitCap{300};

}  // namespace

// --- Deck record -------------------------------------------------------------------

void SearchScreen::onQueryChangedArmTimer() {
    m_deckRecordDone = false;
    armDeckRecordTimer();
}

void SearchScreen::armDeckRecordTimer() {
    if (m_deckRecordDone || !m_selectedDeckUuid) {
        return;
    }
    m_searchHistoryController->arm([screen = ScreenLifetime(this), this] {
        if (screen.alive()) {
            onDeckRecordTimerFired();
        }
    });
}

void SearchScreen::onDeckRecordTimerFired() {
    const std::string query = normalizedQuery();
    if (m_deckRecordDone || m_lookupDictionaryUuid || m_grepDictionaryUuid || !m_selectedDeckUuid || query.empty()) {
        return;
    }
    m_deckRecordDone = true;
    m_searchHistoryController->record(*m_selectedDeckUuid, query,
                                      resultSignatureFor(SearchSourceKey::deck(), m_options),
                                      positionOf(query, SearchSourceKey::deck()), SearchSourceKey::deck());
}

void SearchScreen::flushDeckRecord() {
    const std::string query = normalizedQuery();
    if (m_deckRecordDone || !m_selectedDeckUuid || query.empty()) {
        m_searchHistoryController->cancel();
        return;
    }
    m_deckRecordDone = true;
    m_searchHistoryController->flushAndCancel();
    m_searchHistoryController->record(*m_selectedDeckUuid, query,
                                      resultSignatureFor(SearchSourceKey::deck(), m_options),
                                      positionOf(query, SearchSourceKey::deck()), SearchSourceKey::deck());
}

void SearchScreen::teardownHistoryRecording() {
    const std::string query = normalizedQuery();
    if (!m_selectedDeckUuid || query.empty() || m_lookupDictionaryUuid || m_grepDictionaryUuid || m_deckRecordDone) {
        m_searchHistoryController->cancel();
        return;
    }
    m_deckRecordDone = true;
    m_searchHistoryController->flushAndCancel();
    m_searchHistoryController->record(*m_selectedDeckUuid, query,
                                      resultSignatureFor(SearchSourceKey::deck(), m_options),
                                      positionOf(query, SearchSourceKey::deck()), SearchSourceKey::deck());
}

// --- Dictionary records ----------------------------------------------------------------

void SearchScreen::recordLookupNow(const std::string& dictionaryUuid, const std::string& query) {
    if (!m_selectedDeckUuid) {
        return;
    }
    const SearchSourceKey source = SearchSourceKey::lookup(dictionaryUuid);
    m_searchHistoryController->record(*m_selectedDeckUuid, query, resultSignatureFor(source, m_options),
                                      positionOf(query, source), source);
}

void SearchScreen::recordGrepNow(const std::string& dictionaryUuid, const std::string& query) {
    if (!m_selectedDeckUuid) {
        return;
    }
    const SearchSourceKey source = SearchSourceKey::grep(dictionaryUuid);
    m_searchHistoryController->record(*m_selectedDeckUuid, query, resultSignatureFor(source, m_options, false),
                                      positionOf(query, source), source);
}

void SearchScreen::recordGrepArticleNow(const std::string& title, const std::string& deckUuid,
                                        const std::string& dictionaryUuid, const HighlightedLines& lines,
                                        const std::string& grepQuery) {
    GrepAux aux;
    aux.grepQuery = grepQuery;
    aux.grepDictionaryUuid = dictionaryUuid;
    aux.grouping = m_grepGrouping;
    if (lines) {
        aux.matchedLines = *lines;
    }
    const SearchSourceKey source = SearchSourceKey::lookup(dictionaryUuid);
    const std::string query = core::normalizeSearchQuery(title);
    m_searchHistoryController->record(deckUuid, query, resultSignatureFor(source, m_options),
                                      positionOf(query, source), source, std::move(aux));
}

// --- Scroll watching -----------------------------------------------------------------------

void SearchScreen::watchPageScroll() {
    QScrollBar* bar = m_infiniteScroll->scrollBar();
    if (m_watchingPageScroll || bar == nullptr) {
        return;
    }
    m_watchingPageScroll = true;
    m_lastPageOffset = bar->value();
    connect(bar, &QScrollBar::sliderPressed, this, [this] { m_isGoingUp = false; });
    connect(bar, &QScrollBar::sliderReleased, this, [this] {
        m_scrollQuietTimer->stop();
        onScrollEnd();
    });
    connect(bar, &QScrollBar::valueChanged, this, [this] { onPageScrollValueChanged(); });
}

void SearchScreen::onPageScrollValueChanged() {
    QScrollBar* bar = m_infiniteScroll->scrollBar();
    if (bar == nullptr || bar->value() == m_lastPageOffset) {
        return;
    }
    // A page that shrank under the offset pulls it up to the new end (a
    // recovery empties the results area): nothing the user did.
    const bool clamped = m_lastPageOffset > bar->maximum() && bar->value() == bar->maximum();
    m_lastPageOffset = bar->value();
    if (clamped) {
        return;
    }
    // The go-up animation moves the page too; only what follows it is the
    // user's own scroll, however short (the controller's going-up state
    // lasts until the page is 100 px down again).
    if (m_infiniteScroll->isAnimatingUp()) {
        return;
    }
    if (!m_ignoreNextScrollEnd) {
        m_isGoingUp = false;
    }
    if (bar->isSliderDown()) {
        return;
    }
    m_scrollQuietTimer->start(kScrollQuietInterval, [screen = ScreenLifetime(this), this] {
        if (screen.alive()) {
            onScrollEnd();
        }
    });
}

void SearchScreen::onScrollEnd() {
    abandonRecovery();
    if (m_ignoreNextScrollEnd) {
        m_ignoreNextScrollEnd = false;
        return;
    }
    if (m_isGoingUp) {
        return;
    }
    m_skipNextScrollFlush = false;
    captureShownView();
    m_scrollPersistTimer->start(kScrollPersistDelay, [screen = ScreenLifetime(this), this] {
        if (screen.alive()) {
            writeScrollFireAndForget();
        }
    });
}

bool SearchScreen::jumpPage(int offset) {
    QScrollBar* bar = m_infiniteScroll->scrollBar();
    if (bar == nullptr) {
        return false;
    }
    const int target = std::clamp(offset, bar->minimum(), bar->maximum());
    if (target == bar->value()) {
        return false;
    }
    // An unchanged value ends no scroll, so the flag is set only now.
    m_ignoreNextScrollEnd = true;
    m_infiniteScroll->jumpToEdge(target);
    return true;
}

// --- Capture -----------------------------------------------------------------------------------

std::pair<std::size_t, double> SearchScreen::findFirstVisibleCard(const std::vector<QWidget*>& cards, QWidget* page,
                                                                  int offset) {
    const auto measure = [&](std::size_t i) -> std::optional<std::pair<int, int>> {
        QWidget* card = cards[i];
        if (card == nullptr || page == nullptr || card->height() <= 0 || !page->isAncestorOf(card)) {
            return std::nullopt;
        }
        return std::make_pair(card->mapTo(page, QPoint(0, 0)).y(), card->height());
    };
    if (cards.empty()) {
        return {0, 0.0};
    }
    std::int64_t low = 0;
    std::int64_t high = static_cast<std::int64_t>(cards.size()) - 1;
    std::size_t answer = 0;
    while (low <= high) {
        const std::int64_t mid = (low + high) / 2;
        const auto box = measure(static_cast<std::size_t>(mid));
        if (!box) {
            low = mid + 1;
        } else if (offset < box->first + box->second) {
            answer = static_cast<std::size_t>(mid);
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    const auto box = measure(answer);
    if (!box || box->second <= 0) {
        return {answer, 0.0};
    }
    return {answer, std::clamp(static_cast<double>(offset - box->first) / box->second, 0.0, 1.0)};
}

std::vector<QWidget*> SearchScreen::deckCards() const {
    std::vector<QWidget*> cards;
    cards.reserve(m_results.size());
    for (const db::Phrase& phrase : m_results) {
        cards.push_back(m_resultsView->row(phrase.phraseUuid));
    }
    return cards;
}

std::optional<SearchScrollPosition> SearchScreen::captureScrollAnchor() const {
    QAbstractScrollArea* area = m_infiniteScroll->scrollArea();
    auto* scrollArea = qobject_cast<QScrollArea*>(area);
    QWidget* page = scrollArea != nullptr ? scrollArea->widget() : nullptr;
    const int offset = m_infiniteScroll->scrollBar() != nullptr ? m_infiniteScroll->scrollBar()->value() : 0;
    if (m_lookupDictionaryUuid) {
        if (!(m_isLookupLoading || m_isLookupDone || m_lookupArticle || m_isLookupFailed)) {
            return std::nullopt;
        }
        const std::optional<ArticleAnchor> anchor = m_articleAnchorController.capture();
        if (!anchor) {
            return std::nullopt;
        }
        return ArticleScrollPosition{anchor->topLineIndex, anchor->fractionIntoLine,
                                     articleHorizontalFraction(m_articleStrip->position())};
    }
    if (m_grepDictionaryUuid) {
        std::vector<QWidget*> cards;
        if (m_grepCards != nullptr) {
            for (QLabel* label : m_grepCards->cards()) {
                cards.push_back(label->parentWidget());
            }
        }
        const auto [index, fraction] = findFirstVisibleCard(cards, page, offset);
        GrepListScrollAnchor anchor;
        anchor.grouping = m_grepGrouping;
        anchor.anchorIndex = static_cast<std::int64_t>(index);
        anchor.fractionIntoAnchor = fraction;
        if (m_grepResult) {
            if (m_grepGrouping == GrepGrouping::byMatch && m_grepResult->matchGroups &&
                index < m_grepResult->matchGroups->size()) {
                anchor.anchorKey = (*m_grepResult->matchGroups)[index].lineText;
            } else if (m_grepGrouping == GrepGrouping::byArticle && m_grepResult->sortedGrepArticles &&
                       index < m_grepResult->sortedGrepArticles->size()) {
                anchor.anchorKey = (*m_grepResult->sortedGrepArticles)[index].article_uuid();
            }
        }
        return anchor;
    }
    if (m_results.empty()) {
        return std::nullopt;
    }
    const auto [index, fraction] = findFirstVisibleCard(deckCards(), page, offset);
    ListScrollAnchor anchor;
    anchor.anchorIndex = static_cast<std::int64_t>(index);
    anchor.fractionIntoAnchor = fraction;
    if (index < m_results.size()) {
        anchor.anchorKey = m_results[index].phraseUuid;
    }
    return anchor;
}

std::string SearchScreen::shownViewQuery() const {
    if (m_lookupDictionaryUuid) {
        return (m_isLookupLoading || m_isLookupDone) && !m_lookupQuery.empty() ? m_lookupQuery : normalizedQuery();
    }
    if (m_grepDictionaryUuid) {
        // Any edit of the query leaves grep mode at once.
        return normalizedQuery();
    }
    return m_lastSearchedQuery.value_or(normalizedQuery());
}

void SearchScreen::captureShownView() {
    m_scrollPosition = captureScrollAnchor();
    notePosition(shownViewQuery(), sourceKeyFor(m_lookupDictionaryUuid, m_grepDictionaryUuid));
}

void SearchScreen::notePosition(const std::string& query, const SearchSourceKey& source) {
    const std::string deckUuid = m_selectedDeckUuid.value_or(std::string());
    m_scrollOwner = ScrollOwner{deckUuid, query, source};
    m_viewPositions[{deckUuid, query, source.stableId()}] = m_scrollPosition;
}

std::optional<SearchScrollPosition> SearchScreen::positionOf(const std::string& query,
                                                             const SearchSourceKey& source) const {
    const auto found = m_viewPositions.find({m_selectedDeckUuid.value_or(std::string()), query, source.stableId()});
    return found != m_viewPositions.end() ? found->second : std::nullopt;
}

void SearchScreen::recaptureScrollIfAttached() {
    // While a recovery asks the history the area is empty: the view left
    // keeps the position last taken of it.
    if (m_infiniteScroll->isAttached() && !m_isRecovering) {
        captureShownView();
    }
}

// The position goes under the view it was taken from: the field may hold
// a query typed since, whose entry it would overwrite.
void SearchScreen::writeScrollFireAndForget() {
    if (!m_scrollOwner || m_scrollOwner->deckUuid.empty() || m_scrollOwner->query.empty()) {
        return;
    }
    const ScrollOwner& owner = *m_scrollOwner;
    if (owner.source.kind() == SearchSourceKey::Kind::lookup) {
        m_searchHistoryController->updateScrollPosition(owner.deckUuid, owner.query, m_scrollPosition, owner.source);
        return;
    }
    m_searchHistoryController->record(owner.deckUuid, owner.query, resultSignatureFor(owner.source, m_options, false),
                                      m_scrollPosition, owner.source);
}

QCoro::Task<void> SearchScreen::onExitRequested() {
    recaptureScrollIfAttached();
    m_scrollPersistTimer->stop();
    if (!m_scrollOwner || m_scrollOwner->deckUuid.empty() || m_scrollOwner->query.empty()) {
        co_return;
    }
    OneShot<bool> done;
    m_searchHistoryController
        ->flushPendingScroll(m_scrollOwner->deckUuid, m_scrollOwner->query, m_scrollPosition, m_scrollOwner->source)
        .whenDone([done]() mutable { done.complete(true); });
    // A silent worker must not hold the exit up.
    std::shared_ptr<UiTimer> cap = (m_timers != nullptr ? *m_timers : systemUiTimerFactory()).createTimer();
    cap->start(kExitWaitCap, [done]() mutable { done.complete(false); });
    co_await done;
    cap->stop();
}

QCoro::Task<void> SearchScreen::captureAndFlushScroll() {
    if (!m_selectedDeckUuid || shownViewQuery().empty()) {
        co_return;
    }
    if (m_skipNextScrollFlush) {
        m_skipNextScrollFlush = false;
        co_return;
    }
    recaptureScrollIfAttached();
    m_scrollPersistTimer->stop();
    if (!m_scrollOwner || m_scrollOwner->deckUuid.empty() || m_scrollOwner->query.empty()) {
        co_return;
    }
    const OneShot<bool> written = m_searchHistoryController->flushPendingScroll(
        m_scrollOwner->deckUuid, m_scrollOwner->query, m_scrollPosition, m_scrollOwner->source);
    co_await written;
}

}  // namespace mivor::ui
