// The search screen's glue to its lookup and grep views (SearchDictViews):
// the source slider's buttons, the lookup by word and by article uuid, the
// grep, leaving grep mode on a query change, and going back from an article
// to the grep results it was opened from. Answers are matched to the view
// by the mode's dictionary and the normalised query (or the article)
// remembered when the request left.

#include "ui/search/search_screen.h"

#include "core/app_logger.h"
#include "core/white_space.h"
#include "ui/common/infinite_scroll_controller.h"
#include "ui/dictionary/search_source_slider.h"
#include "ui/controllers/dict_controller.h"
#include "ui/foundation/screen_action.h"
#include "ui/search/lookup_article_view.h"
#include "ui/search/search_form.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>

#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kSearchScreenDictLogger = "mivor_search";

}  // namespace

// Builds the callbacks the lookup and grep views call. Each one forwards to a method of this
// screen, and each captures `this`.
SearchDictViewsHandlers SearchScreen::dictViewsHandlers() {
    SearchDictViewsHandlers handlers;
    handlers.onRetryLookup = [this] {
        // Retry does nothing unless a lookup dictionary is chosen. The query is checked later:
        // `runDictLookup` returns at once when it is empty.
        if (const std::optional<std::string>& dictionaryUuid = m_dictViews->lookupDictionaryUuid()) {
            // "Retry" pressed by key goes with the failure it stood under,
            // and the article that comes has no stop: the keyboard goes to
            // the dictionary's lookup button, which looks it up again.
            const QWidget* focused = QApplication::focusWidget();
            // Focus moves only when it is inside the lookup view at the moment of the press. A
            // press made while focus sits elsewhere leaves focus where it is.
            if (focused != nullptr && lookupView()->isAncestorOf(focused)) {
                if (QWidget* source = m_slider->lookupButton(*dictionaryUuid)) {
                    source->setFocus(Qt::OtherFocusReason);
                }
            }
            start(runDictLookup(*dictionaryUuid), "Lookup failed");
        }
    };
    handlers.onGroupingChosen = [this](GrepGrouping grouping) { setGrepGrouping(grouping); };
    handlers.onOpenArticle = [this](const std::string& dictionary, const std::string& articleUuid,
                                    const std::string& title, const std::string& lineText) {
        openGrepArticle(title, articleUuid, dictionary, lineText);
    };
    handlers.onBackToGrep = [this] { restoreGrepViewState(); };
    return handlers;
}

// --- Source slider ---------------------------------------------------------------

void SearchScreen::onDeckSourceSelected() {
    // Started before the source changes, so the position is taken of the view being left and filed
    // under its source, not the new one.
    start(captureAndFlushScroll(), "Saving the scroll position failed");
    emitImmediateSubmit();
    m_dictViews->chooseDeck();
    // Going back to saved grep results is only for an article opened from a grep, so choosing any
    // source by hand drops them.
    m_dictViews->dropSavedGrepView();
    m_dictViews->clearHighlights();
    rebuild();
    // Recovery needs a deck. `tryRecover` itself returns at once on an empty query.
    if (m_selectedDeckUuid) {
        start(tryRecover(*m_selectedDeckUuid, normalizedQuery(), SearchSourceKey::deck()), "Search failed");
    }
}

void SearchScreen::onLookupSourceSelected(const std::string& dictionaryUuid) {
    start(captureAndFlushScroll(), "Saving the scroll position failed");
    emitImmediateSubmit();
    m_dictViews->chooseLookup(dictionaryUuid);
    m_dictViews->dropSavedGrepView();
    // With no deck or an empty query nothing is looked up. The old answer is cleared instead, so
    // the view shows no answer that belonged to another dictionary or query.
    if (m_selectedDeckUuid && !normalizedQuery().empty()) {
        rebuild();
        // A lookup chosen by hand never rebuilds a grep view.
        start(tryRecover(*m_selectedDeckUuid, normalizedQuery(), SearchSourceKey::lookup(dictionaryUuid), true),
              "Lookup failed");
        return;
    }
    m_dictViews->clearLookupAnswer();
    rebuild();
}

void SearchScreen::onGrepSourceSelected(const std::string& dictionaryUuid) {
    start(captureAndFlushScroll(), "Saving the scroll position failed");
    emitImmediateSubmit();
    // The saved view is reused only for the same dictionary. For example, an article opened from a
    // grep in dictionary A, then the grep source of A chosen, shows the kept results with no
    // request; choosing the grep of B clears and recovers. `showSaved` is read before the two
    // calls below change the views' state.
    const std::optional<SavedGrepView>& saved = m_dictViews->savedGrepView();
    const bool showSaved = saved && saved->dictionaryUuid == dictionaryUuid;
    m_dictViews->chooseGrep(dictionaryUuid);
    m_dictViews->dropSavedGrepView();
    if (showSaved) {
        rebuild();
        return;
    }
    m_dictViews->clearGrepAnswer();
    rebuild();
    if (m_selectedDeckUuid) {
        start(tryRecover(*m_selectedDeckUuid, normalizedQuery(), SearchSourceKey::grep(dictionaryUuid)),
              "Search failed");
    }
}

// --- Lookup ---------------------------------------------------------------------------

QCoro::Task<void> SearchScreen::runDictLookup(std::string dictionaryUuid) {
    // Kept so that, after the await, an answer for a query that has since changed is dropped.
    const std::string query = normalizedQuery();
    if (query.empty()) {
        co_return;
    }
    // Both are taken here, so they are consumed by this lookup only. They are present when a
    // recovery expected this lookup (`expectLookup` in `tryRecover`).
    const std::optional<ArticleScrollPosition> position = m_recovery->takePendingArticlePosition();
    const std::optional<GrepAux> aux = m_recovery->takePendingGrepAux();
    m_dictViews->startLookup(query);
    rebuildDictViews();

    ScreenLifetime screen(this);
    Result<app::DictLookupResponse> answer =
        co_await attempt(m_dictController->dictLookup(dictionaryUuid, query, false));
    // Stale answers are dropped: the screen was destroyed, another dictionary was chosen, or the
    // query changed while the request was out.
    if (!screen.alive() || m_dictViews->lookupDictionaryUuid() != dictionaryUuid || normalizedQuery() != query) {
        co_return;
    }
    if (!answer.ok()) {
        m_dictViews->lookupFailed();
        rebuildDictViews();
        co_return;
    }
    m_dictViews->lookupAnswered(answer.value(), position, aux);
    if (position) {
        // The recorder's entry gets the restored position, so a later persist keeps it rather than
        // the top of the article.
        m_recorder->take(*position, query, SearchSourceKey::lookup(dictionaryUuid));
    }
    rebuildDictViews();
    // Scroll is only set for a successful answer; a failed or empty lookup leaves it as it was.
    if (answer.value().success) {
        // History records only a fresh lookup, not one replayed by a recovery.
        if (!position && !aux) {
            m_recorder->recordLookup(dictionaryUuid, query);
        }
        if (position) {
            restoreArticleHScroll(position->horizontalFraction);
        } else {
            resetArticleHScroll();
        }
    }
}

QCoro::Task<void> SearchScreen::runDictLookupByUuid(std::string query, std::string articleUuid,
                                                    std::string dictionaryUuid, std::string lineText) {
    // The grep list's offset and query are read before `putQuery` replaces the query with the
    // article's title. The offset is 0 when there is no scroll bar.
    QScrollBar* bar = m_infiniteScroll->scrollBar();
    const int scrollOffset = bar != nullptr ? bar->value() : 0;
    const std::string grepQuery = normalizedQuery();
    // The lines of this article that the grep matched go to the article view and to its history
    // record.
    const HighlightedLines lines = m_dictViews->matchedLinesOf(articleUuid);
    start(captureAndFlushScroll(), "Saving the scroll position failed");
    putQuery(query);
    m_dictViews->chooseLookup(dictionaryUuid);
    m_dictViews->startArticleLookup(query, articleUuid, lineText, lines);
    // Without a grep result nothing is kept, so "back" later has nothing to restore; the article
    // still opens.
    if (!m_dictViews->saveGrepView(dictionaryUuid, grepQuery, scrollOffset)) {
        core::AppLogger::instance(kSearchScreenDictLogger)
            .warning("_runDictLookupByUuid: cannot save grep view state \u2014 _grepResult is null");
    }
    rebuild();

    ScreenLifetime screen(this);
    Result<app::DictLookupByUuidResponse> answer =
        co_await attempt(m_dictController->dictLookupByUuid(articleUuid, dictionaryUuid));
    // Staleness is judged by the article uuid, not the query, since several grep lines can share a
    // title.
    if (!screen.alive() || m_dictViews->lookupDictionaryUuid() != dictionaryUuid ||
        m_dictViews->lookupArticleUuid() != articleUuid) {
        co_return;
    }
    if (!answer.ok()) {
        m_dictViews->articleFailed();
    } else {
        m_dictViews->articleAnswered(answer.value());
        // A grep-article record is filed under a deck, so none is written without one.
        if (answer.value().success && m_selectedDeckUuid) {
            m_recorder->recordGrepArticle(query, *m_selectedDeckUuid, dictionaryUuid, lines, grepQuery,
                                          m_dictViews->grouping());
        }
    }
    rebuildDictViews();
    resetArticleHScroll();
    // Two frames later the article is laid out: its first position is saved.
    const std::string shownQuery = core::normalizeSearchQuery(query);
    // Each deferred step checks that the screen lives and still shows this dictionary and query.
    // If the user left meanwhile, no position is taken.
    afterNextFrame([screen, this, dictionaryUuid, shownQuery] {
        afterNextFrame([screen, this, dictionaryUuid, shownQuery] {
            if (screen.alive() && m_dictViews->lookupDictionaryUuid() == dictionaryUuid &&
                normalizedQuery() == shownQuery) {
                start(captureAndFlushScroll(), "Saving the scroll position failed");
            }
        });
    });
}

void SearchScreen::openGrepArticle(const std::string& query, const std::string& articleUuid,
                                   const std::string& dictionaryUuid, const std::string& lineText) {
    start(runDictLookupByUuid(query, articleUuid, dictionaryUuid, lineText), "Opening the article failed");
}

// --- Grep --------------------------------------------------------------------------------

QCoro::Task<void> SearchScreen::runGrepSearch(std::string dictionaryUuid) {
    const std::string query = normalizedQuery();
    // Unlike the lookup, a grep is not sent without a chosen deck.
    if (query.empty() || !m_selectedDeckUuid) {
        co_return;
    }
    m_dictViews->startGrep();
    rebuildDictViews();

    ScreenLifetime screen(this);
    Result<app::DictGrepResponse> answer = co_await attempt(m_dictController->dictGrep(dictionaryUuid, query));
    // The same stale check as the lookup, but against the grep dictionary.
    if (!screen.alive() || m_dictViews->grepDictionaryUuid() != dictionaryUuid || normalizedQuery() != query) {
        co_return;
    }
    if (!answer.ok()) {
        m_dictViews->grepFailed();
    } else {
        m_dictViews->grepAnswered(answer.value());
    }
    rebuildDictViews();
    // The grep is recorded only when the views hold a grep result after the answer.
    if (m_dictViews->grepResult()) {
        m_recorder->recordGrep(dictionaryUuid, query);
    }
}

void SearchScreen::setGrepGrouping(GrepGrouping grouping) {
    m_dictViews->setGrouping(grouping);
    // The grep entry is rewritten at once: a later recovery opens the grep
    // at its top in this grouping.
    GrepListScrollAnchor top;
    top.grouping = grouping;
    // In grep mode the entry is filed under that grep and the current query. Otherwise only the
    // recorder's position is set.
    if (const std::optional<std::string>& grep = m_dictViews->grepDictionaryUuid()) {
        m_recorder->take(top, normalizedQuery(), SearchSourceKey::grep(*grep));
    } else {
        m_recorder->setPosition(top);
    }
    // Any delayed persist is stopped and the entry written now, so a persist due later cannot
    // replace this entry.
    m_recorder->stopPersist();
    m_recorder->write();
    rebuildDictViews();
}

// --- Leaving grep mode, going back ---------------------------------------------------------

void SearchScreen::onQueryChangedClearGrep() {
    // Nothing to leave when neither grep mode nor a saved grep view is present, so no capture or
    // rebuild happens.
    if (!m_dictViews->grepDictionaryUuid() && !m_dictViews->hasSavedGrepView()) {
        return;
    }
    start(captureAndFlushScroll(), "Saving the scroll position failed");
    m_dictViews->leaveGrep();
    m_dictViews->dropSavedGrepView();
    rebuild();
}

void SearchScreen::restoreGrepViewState() {
    // "Back" without a saved grep view does nothing.
    if (!m_dictViews->hasSavedGrepView()) {
        return;
    }
    start(captureAndFlushScroll(), "Saving the scroll position failed");
    const std::optional<SavedGrepView> view = m_dictViews->restoreSavedGrepView();
    // The query goes back without counting as a change of it.
    putQuery(view->query);
    rebuild();
    const int offset = view->scrollOffset;
    const std::optional<GrepListScrollAnchor> anchor = view->anchor;
    // The scroll waits a frame, until the restored results are laid out. An anchor, which a
    // recovery keeps, is preferred; otherwise the raw offset saved when the article was opened is
    // used.
    afterNextFrame([screen = ScreenLifetime(this), this, offset, anchor] {
        if (!screen.alive()) {
            return;
        }
        if (anchor) {
            jumpToGrepAnchor(*anchor, false);
        } else {
            m_scrollWatch->jump(offset);
        }
    });
}

// --- The article's sideways scroll --------------------------------------------------------------

void SearchScreen::resetArticleHScroll() {
    // Deferred a frame so the article is laid out before its sideways scroll is reset.
    afterNextFrame([screen = ScreenLifetime(this), this] {
        if (screen.alive()) {
            m_dictViews->resetArticleHScroll();
        }
    });
}

void SearchScreen::restoreArticleHScroll(double horizontalFraction) {
    afterNextFrame([screen = ScreenLifetime(this), this, horizontalFraction] {
        if (screen.alive()) {
            m_dictViews->restoreArticleHScroll(horizontalFraction);
        }
    });
}

// --- Views ------------------------------------------------------------------------------------

void SearchScreen::rebuildDictViews() {
    // The results area is settled first, so the two flags below tell the views which of them is on
    // screen. At most one of the flags is true.
    showResultsArea();
    const ResultsArea area = resultsArea();
    m_dictViews->rebuild(area == ResultsArea::lookup, area == ResultsArea::grep,
                         QString::fromStdString(normalizedQuery()));
}

}  // namespace mivor::ui
