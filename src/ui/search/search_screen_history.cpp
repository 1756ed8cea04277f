// The search screen's glue to its history recording (SearchHistoryRecorder)
// and scroll capture (PageScrollWatch): what the history is told the screen
// shows, the position of the shown view taken when a user scroll of the
// page ends and persisted 300 ms later, or at once when the view is left.

#include "ui/search/search_screen.h"

#include "ui/common/infinite_scroll_controller.h"
#include "ui/search/phrase_search_results.h"

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>

namespace mivor::ui {

SearchHistoryShown SearchScreen::shownForHistory() const {
    return SearchHistoryShown{m_selectedDeckUuid, normalizedQuery(),
                              m_dictViews->lookupDictionaryUuid() || m_dictViews->grepDictionaryUuid()};
}

void SearchScreen::onScrollEnd() {
    abandonRecovery();
    if (!m_scrollWatch->acceptScrollEnd()) {
        return;
    }
    captureShownView();
    m_recorder->persistLater();
}

// --- Capture -----------------------------------------------------------------------------------

std::optional<std::pair<int, int>> SearchScreen::deckRowBox(std::size_t index, const QWidget* page) const {
    if (index >= m_results.size()) {
        return std::nullopt;
    }
    const std::optional<QRect> box = m_resultsView->rowBox(m_results[index].phraseUuid, page);
    if (!box) {
        return std::nullopt;
    }
    return std::make_pair(box->top(), box->height());
}

std::optional<SearchScrollPosition> SearchScreen::captureScrollAnchor() const {
    QAbstractScrollArea* area = m_infiniteScroll->scrollArea();
    auto* scrollArea = qobject_cast<QScrollArea*>(area);
    QWidget* page = scrollArea != nullptr ? scrollArea->widget() : nullptr;
    const int offset = m_infiniteScroll->scrollBar() != nullptr ? m_infiniteScroll->scrollBar()->value() : 0;
    if (m_dictViews->lookupDictionaryUuid()) {
        return m_dictViews->articlePosition();
    }
    if (m_dictViews->grepDictionaryUuid()) {
        return m_dictViews->grepAnchorAt(page, offset);
    }
    if (m_results.empty()) {
        return std::nullopt;
    }
    // Over the rows' measured boxes: far rows have no card to look at.
    const auto [index, fraction] = PageScrollWatch::findFirstVisibleRow(
        m_results.size(), [&](std::size_t i) { return deckRowBox(i, page); }, offset);
    ListScrollAnchor anchor;
    anchor.anchorIndex = static_cast<std::int64_t>(index);
    anchor.fractionIntoAnchor = fraction;
    if (index < m_results.size()) {
        anchor.anchorKey = m_results[index].phraseUuid;
    }
    return anchor;
}

std::string SearchScreen::shownViewQuery() const {
    if (m_dictViews->lookupDictionaryUuid()) {
        const bool shown = m_dictViews->isLookupLoading() || m_dictViews->isLookupDone();
        return shown && !m_dictViews->lookupQuery().empty() ? m_dictViews->lookupQuery() : normalizedQuery();
    }
    if (m_dictViews->grepDictionaryUuid()) {
        // Any edit of the query leaves grep mode at once.
        return normalizedQuery();
    }
    return m_lastSearchedQuery.value_or(normalizedQuery());
}

void SearchScreen::captureShownView() {
    std::optional<SearchScrollPosition> position = captureScrollAnchor();
    m_recorder->take(std::move(position), shownViewQuery(), m_dictViews->source());
}

void SearchScreen::recaptureScrollIfAttached() {
    // While a recovery asks the history the area is empty: the view left
    // keeps the position last taken of it.
    if (m_infiniteScroll->isAttached() && !m_recovery->isRecovering()) {
        captureShownView();
    }
}

QCoro::Task<void> SearchScreen::onExitRequested() {
    recaptureScrollIfAttached();
    co_await m_recorder->flushBeforeExit();
}

QCoro::Task<void> SearchScreen::captureAndFlushScroll() {
    if (!m_selectedDeckUuid || shownViewQuery().empty()) {
        co_return;
    }
    if (m_scrollWatch->takeSkippedFlush()) {
        co_return;
    }
    recaptureScrollIfAttached();
    co_await m_recorder->flush();
}

}  // namespace mivor::ui
