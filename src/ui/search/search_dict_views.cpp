/*
 * Holds the state of the search screen's dictionary results, a lookup that shows one article and a
 * grep over one dictionary, and turns it into widgets. The choose calls pick the current source,
 * the start, answered and failed calls move m_lookup and m_grep from loading to done or failed,
 * and rebuild then pushes that state into the lookup view and builds the grep view anew. A grep
 * answer can be saved while an article is open; the back button and a local history entry then
 * lead back to it, and restoreSavedGrepView makes it the current answer again. Scroll helpers
 * capture and restore places in the article and among the grep cards.
 */
#include "ui/search/search_dict_views.h"

#include "core/white_space.h"
#include "ui/common/local_history.h"
#include "ui/common/painted_icons.h"
#include "ui/common/palette_follower.h"
#include "ui/foundation/screen_action.h"
#include "ui/search/article_hscrollbar.h"
#include "ui/search/grep_search_results.h"
#include "ui/search/page_scroll_watch.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

// A left-pointing arrow: a shaft with a chevron head.
QIcon backArrowIcon(const QColor& colour, int size = 24) {
    // The drawing is in units of `side`: pen width is 9% of it, the shaft runs from 22% to 80%
    // across at mid height, and the head's tip sits at 20% with its arms reaching back to 48%
    // across at 22% and 78% height.
    return paintIcon(size, [colour](QPainter& painter, double side) {
        painter.setPen(QPen(colour, side * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(QPointF(side * 0.22, side * 0.5), QPointF(side * 0.8, side * 0.5));
        QPainterPath head;
        head.moveTo(side * 0.48, side * 0.22);
        head.lineTo(side * 0.2, side * 0.5);
        head.lineTo(side * 0.48, side * 0.78);
        painter.drawPath(head);
    });
}

// The first article of the first word's list, if any.
template <typename Response>
std::optional<dict::v1::Article> firstArticle(const Response& response) {
    // No map, or an empty one, gives nothing.
    if (!response.articles || response.articles->empty()) {
        return std::nullopt;
    }
    // Only the list that begin() yields is read; if it is empty the result is absent even when
    // later lists hold articles.
    const dict::v1::ArticleList& list = response.articles->begin()->second;
    if (list.articles_size() == 0) {
        return std::nullopt;
    }
    return list.articles(0);
}

}  // namespace

SearchDictViews::SearchDictViews(QWidget& owner, QWidget& buttonRow, QWidget& overlay,
                                 SearchDictViewsHandlers handlers)
    : m_owner(owner), m_handlers(std::move(handlers)) {
    // The two views are made without a parent, as the other views of the
    // results area: placing them gives them their place in the focus chain.
    m_lookupView = new LookupArticleSearchResults(LookupArticleValues{}, false);
    // Hidden until rebuild gives it values and the caller places it.
    m_lookupView->setObjectName(QStringLiteral("lookup_article_results"));
    m_lookupView->hide();
    // A bare widget whose zero-margin column holds whatever rebuildGrep puts in it: a failure
    // label, or a header and then the cards.
    m_grepView = new QWidget;
    m_grepView->setObjectName(QStringLiteral("grep_results"));
    auto* grepColumn = new QVBoxLayout(m_grepView);
    grepColumn->setContentsMargins(0, 0, 0, 0);
    grepColumn->setSpacing(8);
    m_grepView->hide();

    // Parented to the button row and hidden; rebuild shows it only while a grep view is saved and
    // the lookup source is current.
    m_backToGrep = new QToolButton(&buttonRow);
    m_backToGrep->setObjectName(QStringLiteral("back_to_grep_button"));
    followPaletteIcon(*m_backToGrep, QPalette::ButtonText,
                      [](const QColor& colour) { return backArrowIcon(colour); });
    m_backToGrep->setToolTip(QStringLiteral("Back to grep results"));
    auto* backOpacity = new QGraphicsOpacityEffect(m_backToGrep);
    backOpacity->setOpacity(0.85);
    m_backToGrep->setGraphicsEffect(backOpacity);
    m_backToGrep->hide();
    // The connection has `owner` as context, so it ends with the owner; an empty handler makes the
    // press do nothing.
    QObject::connect(m_backToGrep, &QToolButton::clicked, &owner, [this] {
        if (m_handlers.onBackToGrep) {
            m_handlers.onBackToGrep();
        }
    });

    // The scroll bar is parented to the owner and stays hidden; rebuild hands it to the lookup
    // view, and the strip in the overlay reads and moves it.
    m_articleHScroll = new QScrollBar(Qt::Horizontal, &owner);
    m_articleHScroll->hide();
    m_articleStrip = new ArticleHScrollbar(m_articleHScroll, &overlay);
}

SearchDictViews::~SearchDictViews() {
    // The article's renderer unregisters from the anchor controller, a
    // member that goes before the owner's children would.
    delete m_lookupView;
}

// --- The source ----------------------------------------------------------------------

void SearchDictViews::chooseDeck() {
    // Neither dictionary source is chosen after this.
    m_lookupDictionaryUuid.reset();
    m_grepDictionaryUuid.reset();
}

void SearchDictViews::chooseLookup(const std::string& dictionaryUuid) {
    // The lookup and grep sources exclude each other: choosing one clears the other.
    m_lookupDictionaryUuid = dictionaryUuid;
    m_grepDictionaryUuid.reset();
}

void SearchDictViews::chooseGrep(const std::string& dictionaryUuid) {
    m_grepDictionaryUuid = dictionaryUuid;
    m_lookupDictionaryUuid.reset();
}

// --- The lookup -------------------------------------------------------------------------

void SearchDictViews::startLookup(const std::string& query) {
    // Everything tied to an earlier answer, its article uuid and highlights included, is cleared,
    // so a plain query lookup is never tied to a grep match.
    m_lookup.query = query;
    m_lookup.initialPosition.reset();
    m_lookup.loading = true;
    m_lookup.done = false;
    m_lookup.failed = false;
    m_lookup.article.reset();
    m_lookup.articleUuid.reset();
    m_lookup.highlightedLines.reset();
    m_lookup.targetLineText.clear();
}

void SearchDictViews::lookupAnswered(const app::DictLookupResponse& answer,
                                     const std::optional<ArticleScrollPosition>& position,
                                     const std::optional<GrepAux>& aux) {
    // The article comes from the first list of the answer, and `failed` follows the success flag
    // alone.
    m_lookup.loading = false;
    m_lookup.done = true;
    m_lookup.article = firstArticle(answer);
    m_lookup.failed = !answer.success;
    m_lookup.initialPosition = position;
    // Without `aux` the highlights stay as startLookup or startArticleLookup left them.
    if (aux) {
        m_lookup.highlightedLines = std::make_shared<const std::vector<dict::v1::GrepMatchedLine>>(aux->matchedLines);
        m_lookup.targetLineText.clear();
    }
}

// The article already held is kept; only the state flags and the initial position change.
void SearchDictViews::lookupFailed() {
    m_lookup.loading = false;
    m_lookup.done = true;
    m_lookup.failed = true;
    m_lookup.initialPosition.reset();
}

// The query is the normalized title; unlike startLookup this leaves initialPosition as it was and
// takes the highlights and target line given for the grep match.
void SearchDictViews::startArticleLookup(const std::string& title, const std::string& articleUuid,
                                         const std::string& lineText, HighlightedLines lines) {
    m_lookup.query = core::normalizeSearchQuery(title);
    m_lookup.articleUuid = articleUuid;
    m_lookup.loading = true;
    m_lookup.done = false;
    m_lookup.failed = false;
    m_lookup.article.reset();
    m_lookup.highlightedLines = std::move(lines);
    m_lookup.targetLineText = QString::fromStdString(lineText);
}

void SearchDictViews::articleAnswered(const app::DictLookupByUuidResponse& answer) {
    // A failed answer goes through articleFailed; a successful one leaves `failed` as
    // startArticleLookup set it.
    if (!answer.success) {
        articleFailed();
        return;
    }
    m_lookup.loading = false;
    m_lookup.done = true;
    m_lookup.article = firstArticle(answer);
}

void SearchDictViews::articleFailed() {
    m_lookup.loading = false;
    m_lookup.done = true;
    m_lookup.failed = true;
}

// The query, article uuid and initial position are kept; only the answer and highlights go.
void SearchDictViews::clearLookupAnswer() {
    m_lookup.loading = false;
    m_lookup.done = false;
    m_lookup.article.reset();
    m_lookup.failed = false;
    clearHighlights();
}

void SearchDictViews::clearHighlights() {
    m_lookup.highlightedLines.reset();
    m_lookup.targetLineText.clear();
}

// After clearLookupAnswer all four are false, so the lookup counts as not started and
// articlePosition gives nothing.
bool SearchDictViews::lookupStarted() const {
    return m_lookup.loading || m_lookup.done || m_lookup.failed || m_lookup.article.has_value();
}

// --- The grep ----------------------------------------------------------------------------

void SearchDictViews::startGrep() {
    // The grouping is kept, so a new grep shows in the grouping chosen before.
    m_grep.loading = true;
    m_grep.done = false;
    m_grep.failed = false;
    m_grep.result.reset();
    m_grep.error.reset();
}

void SearchDictViews::grepAnswered(const app::DictGrepResponse& answer) {
    m_grep.loading = false;
    m_grep.done = true;
    // A failure keeps the answer's error, which rebuildGrep shows in place of its default text.
    if (answer.success) {
        m_grep.result = answer;
    } else {
        m_grep.failed = true;
        m_grep.error = answer.error;
    }
}

// No error text is set here, so rebuildGrep falls back to its default message.
void SearchDictViews::grepFailed() {
    m_grep.loading = false;
    m_grep.done = true;
    m_grep.failed = true;
}

// Loading and grouping are left as they are.
void SearchDictViews::clearGrepAnswer() {
    m_grep.result.reset();
    m_grep.failed = false;
    m_grep.error.reset();
    m_grep.done = false;
}

// Searches the grep articles in order and returns a shared copy of the matched lines of the first
// article with that uuid; null when there is no answer, no grep response or no such article.
HighlightedLines SearchDictViews::matchedLinesOf(const std::string& articleUuid) const {
    if (!m_grep.result || !m_grep.result->grepResponse) {
        return nullptr;
    }
    for (const dict::v1::GrepArticle& article : m_grep.result->grepResponse->grep_articles()) {
        if (article.article_uuid() == articleUuid) {
            return std::make_shared<const std::vector<dict::v1::GrepMatchedLine>>(
                article.grep_matched_lines().begin(), article.grep_matched_lines().end());
        }
    }
    return nullptr;
}

// --- The saved grep view -------------------------------------------------------------------

bool SearchDictViews::saveGrepView(const std::string& dictionaryUuid, const std::string& query, int scrollOffset) {
    // Nothing is saved without a grep answer; the caller gets false.
    if (!m_grep.result) {
        return false;
    }
    // The answer is copied together with the current grouping, so a restore brings back the same
    // cards.
    keepGrepView(SavedGrepView{*m_grep.result, m_grep.grouping, dictionaryUuid, query, scrollOffset, std::nullopt});
    return true;
}

void SearchDictViews::keepGrepView(SavedGrepView view) {
    m_savedGrepView = std::move(view);
    holdBackEntry();
}

// At most one history entry is held at a time; without a history nothing is added and only the
// back button leads back.
void SearchDictViews::holdBackEntry() {
    LocalHistory* history = LocalHistory::of(&m_owner);
    if (m_backEntry || history == nullptr) {
        return;
    }
    // Back removes the entry, which asks for the grep view back; dropping
    // the view removes it too, with no view left to ask for.
    m_backEntry = history->addEntry([owner = ScreenLifetime(&m_owner), this] {
        // The entry can outlive the screen; once the owner is gone the callback does nothing.
        if (!owner.alive()) {
            return;
        }
        // Cleared before the handler runs, so a restore that calls dropSavedGrepView finds no
        // entry to remove twice.
        m_backEntry.reset();
        if (m_savedGrepView && m_handlers.onBackToGrep) {
            m_handlers.onBackToGrep();
        }
    });
}

void SearchDictViews::dropSavedGrepView() {
    LocalHistory* history = LocalHistory::of(&m_owner);
    m_savedGrepView.reset();
    if (m_backEntry) {
        // The id is copied and the member cleared before removeEntry, so later calls find no entry
        // left.
        const int entry = *m_backEntry;
        m_backEntry.reset();
        if (history != nullptr) {
            history->removeEntry(entry);
        }
    }
}

std::optional<SavedGrepView> SearchDictViews::restoreSavedGrepView() {
    if (!m_savedGrepView) {
        return std::nullopt;
    }
    // The view is moved out before dropSavedGrepView resets the member, so the returned copy
    // survives the drop.
    SavedGrepView view = std::move(*m_savedGrepView);
    dropSavedGrepView();
    // The saved answer becomes the current grep answer with its grouping, the grep source is
    // chosen, and any open article and its highlights are cleared; the caller gets the query and
    // scroll offset back.
    m_grep.result = view.response;
    m_grep.done = true;
    m_grep.loading = false;
    m_grep.failed = false;
    m_grep.error.reset();
    m_grep.grouping = view.grouping;
    chooseGrep(view.dictionaryUuid);
    m_lookup.articleUuid.reset();
    m_lookup.article.reset();
    clearHighlights();
    m_lookup.loading = false;
    m_lookup.done = false;
    m_lookup.failed = false;
    return view;
}

// --- Showing ------------------------------------------------------------------------------

void SearchDictViews::rebuild(bool showLookup, bool showGrep, const QString& query) {
    // When the lookup is hidden its view keeps the values it last had.
    if (showLookup) {
        LookupArticleValues values;
        values.query = query;
        values.article = m_lookup.article;
        values.lookupFailed = m_lookup.failed;
        // Retry goes through the handler; an empty one makes it do nothing.
        values.onRetry = [this] {
            if (m_handlers.onRetryLookup) {
                m_handlers.onRetryLookup();
            }
        };
        values.highlightedLines = m_lookup.highlightedLines;
        values.targetLineText = m_lookup.targetLineText;
        values.horizontalScrollBar = m_articleHScroll;
        values.anchorController = &m_anchorController;
        // A saved position places the article's first shown line and how far into it the view
        // starts.
        if (m_lookup.initialPosition) {
            values.initialTopLineIndex = static_cast<int>(m_lookup.initialPosition->topLineIndex);
            values.initialFractionIntoLine = m_lookup.initialPosition->fractionIntoLine;
        }
        m_lookupView->setValues(std::move(values), m_lookup.loading);
    }
    // The horizontal strip is attached only while the lookup is shown, finished loading and has a
    // renderer.
    m_articleStrip->setAttached(showLookup && !m_lookup.loading && m_lookupView->renderer() != nullptr);
    // "Back to grep results" pressed by key goes with the article it led
    // back from: the keyboard goes to the grep view that replaces it, on
    // its grouping switch's current choice.
    const bool backHadFocus = m_backToGrep->hasFocus();
    rebuildGrep(showGrep);
    // The back button needs both a saved grep view and the lookup source.
    m_backToGrep->setVisible(m_savedGrepView.has_value() && m_lookupDictionaryUuid.has_value());
    if (backHadFocus && m_backToGrep->isHidden() && m_grepHeader != nullptr) {
        for (QPushButton* choice : m_grepHeader->findChildren<QPushButton*>()) {
            if (choice->isCheckable() && choice->isChecked()) {
                // At once, not a turn later as the layout would: a hidden
                // widget takes no focus.
                m_grepHeader->show();
                choice->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

void SearchDictViews::rebuildGrep(bool showGrep) {
    // The grep view is built anew: its cards follow the answer and grouping.
    // A control of the old view with the keyboard (the grouping switch
    // whose press got here) hands it to its namesake in the new one.
    QString focusedControl;
    // Focus is remembered by object name, since the focused widget itself is about to be deleted.
    if (const QWidget* focused = QApplication::focusWidget();
        focused != nullptr && m_grepView->isAncestorOf(focused)) {
        focusedControl = focused->objectName();
    }
    QLayout* column = m_grepView->layout();
    QLayoutItem* item = nullptr;
    // Every item is taken out; widgets are hidden at once and deleted later, so the grouping
    // switch whose press led here is not destroyed while its signal is still running.
    while ((item = column->takeAt(0)) != nullptr) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Cleared so that grepAnchorAt, grepAnchorOffset and rebuild never reach widgets awaiting
    // deletion.
    m_grepHeader = nullptr;
    m_grepCards = nullptr;
    m_grepFailure = nullptr;
    // A hidden grep view is left empty.
    if (!showGrep) {
        return;
    }
    if (m_grep.failed) {
        // Plain text, so an error message is never read as rich text.
        m_grepFailure = new QLabel(
            QString::fromStdString(m_grep.error.value_or(std::string("Search failed. Please try again"))), m_grepView);
        m_grepFailure->setObjectName(QStringLiteral("grep_failure"));
        m_grepFailure->setTextFormat(Qt::PlainText);
        m_grepFailure->setWordWrap(true);
        column->addWidget(m_grepFailure);
        return;
    }
    // The header is built even while loading or unanswered, with no groups, so the grouping switch
    // is always there.
    const bool answered = m_grep.result.has_value();
    std::vector<app::GrepMatchGroup> groups =
        answered ? m_grep.result->matchGroups.value_or(std::vector<app::GrepMatchGroup>())
                 : std::vector<app::GrepMatchGroup>();
    m_grepHeader = new GrepListSearchResults(
        groups, answered ? m_grep.result->grepResponse.value_or(dict::v1::GrepResponse()) : dict::v1::GrepResponse(),
        m_grep.grouping,
        [this](GrepGrouping grouping) {
            if (m_handlers.onGroupingChosen) {
                m_handlers.onGroupingChosen(grouping);
            }
        },
        m_grep.loading, m_grepView);
    column->addWidget(m_grepHeader);
    // Focus returns only when the new header has a child of the same object name.
    if (!focusedControl.isEmpty()) {
        if (QWidget* again = m_grepHeader->findChild<QWidget*>(focusedControl); again != nullptr) {
            // At once, not a turn later as the layout would: a hidden
            // widget takes no focus.
            m_grepHeader->show();
            again->setFocus(Qt::OtherFocusReason);
        }
    }
    // Cards come only from a finished answer; while loading only the header shows.
    if (m_grep.loading || !answered) {
        return;
    }
    // With no grep dictionary chosen the cards get an empty uuid.
    const std::string dictionaryUuid = m_grepDictionaryUuid.value_or(std::string());
    GrepNavigate navigate = [this](const std::string& dictionary, const std::string& articleUuid,
                                   const std::string& title, const std::string& lineText) {
        if (m_handlers.onOpenArticle) {
            m_handlers.onOpenArticle(dictionary, articleUuid, title, lineText);
        }
    };
    // By-article cards use the sorted article list; by-match cards use the match groups built
    // above.
    m_grepCards = m_grep.grouping == GrepGrouping::byArticle
                      ? GrepCards::byArticle(m_grep.result->sortedGrepArticles.value_or(
                                                 std::vector<dict::v1::GrepArticle>()),
                                             dictionaryUuid, std::move(navigate), m_grepView)
                      : GrepCards::byMatch(groups, dictionaryUuid, std::move(navigate), m_grepView);
    column->addWidget(m_grepCards);
}

std::optional<ArticleScrollPosition> SearchDictViews::articlePosition() const {
    if (!lookupStarted()) {
        return std::nullopt;
    }
    // No anchor means no place to restore, even though the lookup has started.
    const std::optional<ArticleAnchor> anchor = m_anchorController.capture();
    if (!anchor) {
        return std::nullopt;
    }
    // The horizontal part is the strip's current position as a fraction of its scroll extent.
    return ArticleScrollPosition{anchor->topLineIndex, anchor->fractionIntoLine,
                                 articleHorizontalFraction(m_articleStrip->position())};
}

GrepListScrollAnchor SearchDictViews::grepAnchorAt(QWidget* page, int offset) const {
    std::vector<QWidget*> cards;
    if (m_grepCards != nullptr) {
        // Each card is the parent widget of the label the cards object hands out.
        for (QLabel* label : m_grepCards->cards()) {
            cards.push_back(label->parentWidget());
        }
    }
    const auto [index, fraction] = PageScrollWatch::findFirstVisibleCard(cards, page, offset);
    GrepListScrollAnchor anchor;
    anchor.grouping = m_grep.grouping;
    anchor.anchorIndex = static_cast<std::int64_t>(index);
    anchor.fractionIntoAnchor = fraction;
    if (m_grep.result) {
        const app::DictGrepResponse& result = *m_grep.result;
        // The key lets a restore find the same card even if indices shift: the line text when
        // grouped by match, the article uuid when grouped by article, and none when the index is
        // out of range.
        if (m_grep.grouping == GrepGrouping::byMatch && result.matchGroups && index < result.matchGroups->size()) {
            anchor.anchorKey = (*result.matchGroups)[index].lineText;
        } else if (m_grep.grouping == GrepGrouping::byArticle && result.sortedGrepArticles &&
                   index < result.sortedGrepArticles->size()) {
            anchor.anchorKey = (*result.sortedGrepArticles)[index].article_uuid();
        }
    }
    return anchor;
}

std::optional<int> SearchDictViews::grepAnchorOffset(const GrepListScrollAnchor& anchor, QWidget* page) const {
    if (!m_grep.result || m_grepCards == nullptr || m_grepCards->cards().empty()) {
        return std::nullopt;
    }
    const app::DictGrepResponse& result = *m_grep.result;
    std::map<std::string, std::size_t> byKey;
    // When two entries share a key, the later index wins.
    if (anchor.grouping == GrepGrouping::byMatch && result.matchGroups) {
        for (std::size_t i = 0; i < result.matchGroups->size(); ++i) {
            byKey[(*result.matchGroups)[i].lineText] = i;
        }
    } else if (anchor.grouping == GrepGrouping::byArticle && result.sortedGrepArticles) {
        for (std::size_t i = 0; i < result.sortedGrepArticles->size(); ++i) {
            byKey[(*result.sortedGrepArticles)[i].article_uuid()] = i;
        }
    }
    const std::size_t count = m_grepCards->cards().size();
    // The index is clamped into the cards: 7 with 5 cards gives 4, and a negative index gives 0; a
    // key found in the map then overrides it.
    std::size_t index = static_cast<std::size_t>(
        std::clamp<std::int64_t>(anchor.anchorIndex, 0, static_cast<std::int64_t>(count) - 1));
    if (anchor.anchorKey) {
        if (const auto found = byKey.find(*anchor.anchorKey); found != byKey.end()) {
            index = found->second;
        }
    }
    // A key can map past the last card when there are fewer cards than entries.
    if (index >= count || page == nullptr) {
        return std::nullopt;
    }
    QWidget* card = m_grepCards->cards()[index]->parentWidget();
    // A card not laid out yet, or not inside `page`, gives no offset.
    if (card == nullptr || card->height() <= 0 || !page->isAncestorOf(card)) {
        return std::nullopt;
    }
    // The card's top in page coordinates plus the fraction of its height: top 300, height 80,
    // fraction 0.25 gives 320.
    return card->mapTo(page, QPoint()).y() + static_cast<int>(anchor.fractionIntoAnchor * card->height());
}

void SearchDictViews::resetArticleHScroll() {
    // A strip with no position is left alone.
    if (m_articleStrip->position()) {
        m_articleStrip->jumpTo(0);
    }
}

void SearchDictViews::restoreArticleHScroll(double horizontalFraction) {
    if (const std::optional<ArticleHScrollPosition> position = m_articleStrip->position()) {
        const double max = position->maxScrollExtent;
        // A NaN or infinite fraction counts as 0, and the target is clamped to the extent:
        // fraction 0.5 with extent 400 gives 200, and 1.3 gives 400.
        const double fraction = std::isfinite(horizontalFraction) ? horizontalFraction : 0.0;
        m_articleStrip->jumpTo(std::clamp(fraction * max, 0.0, max));
    }
}

}  // namespace mivor::ui
