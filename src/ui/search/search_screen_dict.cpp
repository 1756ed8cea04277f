// The search screen's dictionary views: the source slider's buttons, the
// lookup by word and by article uuid, the grep, leaving grep mode on a query
// change, and going back from an article to the grep results it was opened
// from. Answers are matched to the view by the mode's dictionary and the
// normalised query (or the article) remembered when the request left.

#include "ui/search/search_screen.h"

#include "core/app_logger.h"
#include "core/white_space.h"
#include "ui/common/guarded_start.h"
#include "ui/common/infinite_scroll_controller.h"
#include "ui/common/local_history.h"
#include "ui/controllers/dict_controller.h"
#include "ui/foundation/screen_action.h"
#include "ui/search/article_hscrollbar.h"
#include "ui/search/grep_search_results.h"
#include "ui/search/phrase_search_results.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kLogger = "mivor_search";

// The first article of the first word's list, if any.
template <typename Response>
std::optional<dict::v1::Article> firstArticle(const Response& response) {
    if (!response.articles || response.articles->empty()) {
        return std::nullopt;
    }
    const dict::v1::ArticleList& list = response.articles->begin()->second;
    if (list.articles_size() == 0) {
        return std::nullopt;
    }
    return list.articles(0);
}

}  // namespace

// --- Source slider ---------------------------------------------------------------

void SearchScreen::onDeckSourceSelected() {
    start(captureAndFlushScroll(), "Saving the scroll position failed");
    emitImmediateSubmit();
    m_lookupDictionaryUuid.reset();
    m_grepDictionaryUuid.reset();
    setSavedGrepView(false);
    m_highlightedLines.reset();
    m_targetLineText.clear();
    rebuild();
    if (m_selectedDeckUuid) {
        start(tryRecover(*m_selectedDeckUuid, normalizedQuery(), SearchSourceKey::deck()), "Search failed");
    }
}

void SearchScreen::onLookupSourceSelected(const std::string& dictionaryUuid) {
    start(captureAndFlushScroll(), "Saving the scroll position failed");
    emitImmediateSubmit();
    m_lookupDictionaryUuid = dictionaryUuid;
    m_grepDictionaryUuid.reset();
    setSavedGrepView(false);
    if (m_selectedDeckUuid && !normalizedQuery().empty()) {
        rebuild();
        // A lookup chosen by hand never rebuilds a grep view.
        start(tryRecover(*m_selectedDeckUuid, normalizedQuery(), SearchSourceKey::lookup(dictionaryUuid), true),
              "Lookup failed");
        return;
    }
    m_isLookupLoading = false;
    m_isLookupDone = false;
    m_lookupArticle.reset();
    m_isLookupFailed = false;
    m_highlightedLines.reset();
    m_targetLineText.clear();
    rebuild();
}

void SearchScreen::onGrepSourceSelected(const std::string& dictionaryUuid) {
    start(captureAndFlushScroll(), "Saving the scroll position failed");
    emitImmediateSubmit();
    const bool showSaved = m_savedGrepView && m_savedGrepView->dictionaryUuid == dictionaryUuid;
    m_grepDictionaryUuid = dictionaryUuid;
    m_lookupDictionaryUuid.reset();
    setSavedGrepView(false);
    if (showSaved) {
        rebuild();
        return;
    }
    m_grepResult.reset();
    m_isGrepFailed = false;
    m_grepError.reset();
    m_isGrepDone = false;
    rebuild();
    if (m_selectedDeckUuid) {
        start(tryRecover(*m_selectedDeckUuid, normalizedQuery(), SearchSourceKey::grep(dictionaryUuid)),
              "Search failed");
    }
}

// --- Lookup ---------------------------------------------------------------------------

QCoro::Task<void> SearchScreen::runDictLookup(std::string dictionaryUuid) {
    const std::string query = normalizedQuery();
    if (query.empty()) {
        co_return;
    }
    const std::optional<ArticleScrollPosition> position = m_pendingArticleScrollPosition;
    const std::optional<GrepAux> aux = m_pendingGrepAux;
    m_lookupQuery = query;
    m_pendingArticleScrollPosition.reset();
    m_pendingGrepAux.reset();
    m_articleInitialPosition.reset();
    m_isLookupLoading = true;
    m_isLookupDone = false;
    m_isLookupFailed = false;
    m_lookupArticle.reset();
    m_lookupArticleUuid.reset();
    m_highlightedLines.reset();
    m_targetLineText.clear();
    rebuildDictViews();

    ScreenLifetime screen(this);
    Result<app::DictLookupResponse> answer =
        co_await attempt(m_dictController->dictLookup(dictionaryUuid, query, false));
    if (!screen.alive() || m_lookupDictionaryUuid != dictionaryUuid || normalizedQuery() != query) {
        co_return;
    }
    m_isLookupLoading = false;
    m_isLookupDone = true;
    if (!answer.ok()) {
        m_isLookupFailed = true;
        m_articleInitialPosition.reset();
        rebuildDictViews();
        co_return;
    }
    m_lookupArticle = firstArticle(answer.value());
    m_isLookupFailed = !answer.value().success;
    m_articleInitialPosition = position;
    if (aux) {
        m_highlightedLines = std::make_shared<const std::vector<dict::v1::GrepMatchedLine>>(aux->matchedLines);
        m_targetLineText.clear();
    }
    if (position) {
        m_scrollPosition = *position;
        notePosition(query, SearchSourceKey::lookup(dictionaryUuid));
    }
    rebuildDictViews();
    if (answer.value().success) {
        if (!position && !aux) {
            recordLookupNow(dictionaryUuid, query);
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
    QScrollBar* bar = m_infiniteScroll->scrollBar();
    const int scrollOffset = bar != nullptr ? bar->value() : 0;
    const std::string grepQuery = normalizedQuery();
    HighlightedLines lines;
    if (m_grepResult && m_grepResult->grepResponse) {
        for (const dict::v1::GrepArticle& article : m_grepResult->grepResponse->grep_articles()) {
            if (article.article_uuid() == articleUuid) {
                lines = std::make_shared<const std::vector<dict::v1::GrepMatchedLine>>(
                    article.grep_matched_lines().begin(), article.grep_matched_lines().end());
                break;
            }
        }
    }
    start(captureAndFlushScroll(), "Saving the scroll position failed");
    putQuery(query);
    m_lookupQuery = core::normalizeSearchQuery(query);
    m_lookupDictionaryUuid = dictionaryUuid;
    m_grepDictionaryUuid.reset();
    m_lookupArticleUuid = articleUuid;
    m_isLookupLoading = true;
    m_isLookupDone = false;
    m_isLookupFailed = false;
    m_lookupArticle.reset();
    m_highlightedLines = lines;
    m_targetLineText = QString::fromStdString(lineText);
    if (m_grepResult) {
        m_savedGrepView =
            GrepViewState{*m_grepResult, m_grepGrouping, dictionaryUuid, grepQuery, scrollOffset, std::nullopt};
        setSavedGrepView(true);
    } else {
        core::AppLogger::instance(kLogger).warning(
            "_runDictLookupByUuid: cannot save grep view state \u2014 _grepResult is null");
    }
    rebuild();

    ScreenLifetime screen(this);
    Result<app::DictLookupByUuidResponse> answer =
        co_await attempt(m_dictController->dictLookupByUuid(articleUuid, dictionaryUuid));
    if (!screen.alive() || m_lookupDictionaryUuid != dictionaryUuid || m_lookupArticleUuid != articleUuid) {
        co_return;
    }
    m_isLookupLoading = false;
    m_isLookupDone = true;
    if (!answer.ok() || !answer.value().success) {
        m_isLookupFailed = true;
    } else {
        m_lookupArticle = firstArticle(answer.value());
        if (m_selectedDeckUuid) {
            recordGrepArticleNow(query, *m_selectedDeckUuid, dictionaryUuid, lines, grepQuery);
        }
    }
    rebuildDictViews();
    resetArticleHScroll();
    // Two frames later the article is laid out: its first position is saved.
    const std::string shownQuery = core::normalizeSearchQuery(query);
    afterNextFrame([screen, this, dictionaryUuid, shownQuery] {
        afterNextFrame([screen, this, dictionaryUuid, shownQuery] {
            if (screen.alive() && m_lookupDictionaryUuid == dictionaryUuid && normalizedQuery() == shownQuery) {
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
    if (query.empty() || !m_selectedDeckUuid) {
        co_return;
    }
    m_isGrepLoading = true;
    m_isGrepDone = false;
    m_isGrepFailed = false;
    m_grepResult.reset();
    m_grepError.reset();
    rebuildDictViews();

    ScreenLifetime screen(this);
    Result<app::DictGrepResponse> answer = co_await attempt(m_dictController->dictGrep(dictionaryUuid, query));
    if (!screen.alive() || m_grepDictionaryUuid != dictionaryUuid || normalizedQuery() != query) {
        co_return;
    }
    m_isGrepLoading = false;
    m_isGrepDone = true;
    if (!answer.ok()) {
        m_isGrepFailed = true;
    } else if (answer.value().success) {
        m_grepResult = answer.value();
    } else {
        m_isGrepFailed = true;
        m_grepError = answer.value().error;
    }
    rebuildDictViews();
    if (m_grepResult) {
        recordGrepNow(dictionaryUuid, query);
    }
}

void SearchScreen::setGrepGrouping(GrepGrouping grouping) {
    m_grepGrouping = grouping;
    // The grep entry is rewritten at once: a later recovery opens the grep
    // at its top in this grouping.
    GrepListScrollAnchor top;
    top.grouping = grouping;
    m_scrollPosition = top;
    if (m_grepDictionaryUuid) {
        notePosition(normalizedQuery(), SearchSourceKey::grep(*m_grepDictionaryUuid));
    }
    m_scrollPersistTimer->stop();
    writeScrollFireAndForget();
    rebuildDictViews();
}

// --- Leaving grep mode, going back ---------------------------------------------------------

void SearchScreen::onQueryChangedClearGrep() {
    if (!m_grepDictionaryUuid && !m_savedGrepView) {
        return;
    }
    start(captureAndFlushScroll(), "Saving the scroll position failed");
    m_grepDictionaryUuid.reset();
    setSavedGrepView(false);
    rebuild();
}

void SearchScreen::setSavedGrepView(bool saved) {
    LocalHistory* history = LocalHistory::of(this);
    if (saved) {
        if (!m_backEntry && history != nullptr) {
            // Back removes the entry, which restores the grep view.
            m_backEntry = history->addEntry([screen = ScreenLifetime(this), this] {
                if (!screen.alive()) {
                    return;
                }
                m_backEntry.reset();
                restoreGrepViewState();
            });
        }
        return;
    }
    m_savedGrepView.reset();
    if (m_backEntry) {
        // Removing runs the callback, which finds no view to restore.
        const int entry = *m_backEntry;
        m_backEntry.reset();
        if (history != nullptr) {
            history->removeEntry(entry);
        }
    }
}

void SearchScreen::restoreGrepViewState() {
    if (!m_savedGrepView) {
        return;
    }
    start(captureAndFlushScroll(), "Saving the scroll position failed");
    GrepViewState view = std::move(*m_savedGrepView);
    setSavedGrepView(false);
    m_grepResult = view.response;
    m_isGrepDone = true;
    m_isGrepLoading = false;
    m_isGrepFailed = false;
    m_grepError.reset();
    m_grepGrouping = view.grouping;
    m_grepDictionaryUuid = view.dictionaryUuid;
    m_lookupDictionaryUuid.reset();
    m_lookupArticleUuid.reset();
    m_lookupArticle.reset();
    m_highlightedLines.reset();
    m_targetLineText.clear();
    m_isLookupLoading = false;
    m_isLookupDone = false;
    m_isLookupFailed = false;
    // The query goes back without counting as a change of it.
    putQuery(view.query);
    rebuild();
    const int offset = view.scrollOffset;
    const std::optional<GrepListScrollAnchor> anchor = view.anchor;
    afterNextFrame([screen = ScreenLifetime(this), this, offset, anchor] {
        if (!screen.alive()) {
            return;
        }
        if (anchor) {
            jumpToGrepAnchor(*anchor, false);
        } else {
            jumpPage(offset);
        }
    });
}

// --- The article's sideways scroll --------------------------------------------------------------

void SearchScreen::resetArticleHScroll() {
    afterNextFrame([screen = ScreenLifetime(this), this] {
        if (screen.alive() && m_articleStrip->position()) {
            m_articleStrip->jumpTo(0);
        }
    });
}

void SearchScreen::restoreArticleHScroll(double horizontalFraction) {
    afterNextFrame([screen = ScreenLifetime(this), this, horizontalFraction] {
        if (!screen.alive()) {
            return;
        }
        if (const std::optional<ArticleHScrollPosition> position = m_articleStrip->position()) {
            const double max = position->maxScrollExtent;
            const double fraction = std::isfinite(horizontalFraction) ? horizontalFraction : 0.0;
            m_articleStrip->jumpTo(std::clamp(fraction * max, 0.0, max));
        }
    });
}

// --- Views ------------------------------------------------------------------------------------

void SearchScreen::rebuildDictViews() {
    const bool lookupMode = m_lookupDictionaryUuid.has_value();
    showResultsArea();
    const ResultsArea area = resultsArea();

    const bool showLookup = area == ResultsArea::lookup;
    if (showLookup) {
        LookupArticleValues values;
        values.query = QString::fromStdString(normalizedQuery());
        values.article = m_lookupArticle;
        values.lookupFailed = m_isLookupFailed;
        values.onRetry = [this] {
            if (m_lookupDictionaryUuid) {
                start(runDictLookup(*m_lookupDictionaryUuid), "Lookup failed");
            }
        };
        values.highlightedLines = m_highlightedLines;
        values.targetLineText = m_targetLineText;
        values.horizontalScrollBar = m_articleHScroll;
        values.anchorController = &m_articleAnchorController;
        if (m_articleInitialPosition) {
            values.initialTopLineIndex = static_cast<int>(m_articleInitialPosition->topLineIndex);
            values.initialFractionIntoLine = m_articleInitialPosition->fractionIntoLine;
        }
        m_lookupView->setValues(std::move(values), m_isLookupLoading);
    }
    m_articleStrip->setAttached(showLookup && !m_isLookupLoading && m_lookupView->renderer() != nullptr);

    // The grep view is built anew: its cards follow the answer and grouping.
    if (m_grepView->layout() != nullptr) {
        QLayoutItem* item = nullptr;
        while ((item = m_grepView->layout()->takeAt(0)) != nullptr) {
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    }
    m_grepHeader = nullptr;
    m_grepCards = nullptr;
    m_grepFailure = nullptr;
    if (area == ResultsArea::grep) {
        auto* column = static_cast<QVBoxLayout*>(m_grepView->layout());
        if (m_isGrepFailed) {
            m_grepFailure = new QLabel(QString::fromStdString(
                                           m_grepError.value_or(std::string("Search failed. Please try again"))),
                                       m_grepView);
            m_grepFailure->setObjectName(QStringLiteral("grep_failure"));
            m_grepFailure->setTextFormat(Qt::PlainText);
            m_grepFailure->setWordWrap(true);
            column->addWidget(m_grepFailure);
        } else {
            const bool answered = m_grepResult.has_value();
            std::vector<app::GrepMatchGroup> groups =
                answered ? m_grepResult->matchGroups.value_or(std::vector<app::GrepMatchGroup>())
                         : std::vector<app::GrepMatchGroup>();
            m_grepHeader = new GrepListSearchResults(
                groups,
                answered ? m_grepResult->grepResponse.value_or(dict::v1::GrepResponse()) : dict::v1::GrepResponse(),
                m_grepGrouping, [this](GrepGrouping grouping) { setGrepGrouping(grouping); }, m_isGrepLoading,
                m_grepView);
            column->addWidget(m_grepHeader);
            if (!m_isGrepLoading && answered) {
                const std::string dictionaryUuid = m_grepDictionaryUuid.value_or(std::string());
                GrepNavigate navigate = [this](const std::string& dictionary, const std::string& articleUuid,
                                               const std::string& title, const std::string& lineText) {
                    openGrepArticle(title, articleUuid, dictionary, lineText);
                };
                m_grepCards =
                    m_grepGrouping == GrepGrouping::byArticle
                        ? GrepCards::byArticle(
                              m_grepResult->sortedGrepArticles.value_or(std::vector<dict::v1::GrepArticle>()),
                              dictionaryUuid, std::move(navigate), m_grepView)
                        : GrepCards::byMatch(groups, dictionaryUuid, std::move(navigate), m_grepView);
                column->addWidget(m_grepCards);
            }
        }
    }
    if (m_backToGrep != nullptr) {
        m_backToGrep->setVisible(m_savedGrepView.has_value() && lookupMode);
    }
}

}  // namespace mivor::ui
