#pragma once

// The search screen's lookup and grep views: which dictionary the results
// area looks words up in or greps, the lookup's and the grep's answers, the
// grep view saved while an article opened from it is shown, and the views
// themselves (the article, the grep cards, "Back to grep results" and the
// strip that scrolls the article sideways).
//
// Invariants:
// - At most one of the lookup and the grep dictionary is chosen; neither
//   means the deck.
// - While a grep view is saved, the owner's LocalHistory holds one entry for
//   it: Back removes the entry and asks for the saved view back.
// - "Back to grep results" shows only in lookup mode with a saved grep view.
// - The strip is attached only while a loaded article is shown.
// - rebuild() makes the grep cards anew from the answer and grouping; the
//   grep header, cards and failure label are null unless shown.
// Interface thread only.

#include "application/workers/dto/dict_dto.h"
#include "protocol/messages/dict.pb.h"
#include "ui/controllers/search_history_model.h"
#include "ui/search/article_anchor.h"
#include "ui/search/lookup_article_view.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QScrollBar;
class QToolButton;
class QWidget;

namespace mivor::ui {

class ArticleHScrollbar;
class GrepCards;
class GrepListSearchResults;

// What the views ask of the screen.
struct SearchDictViewsHandlers {
    // The lookup failure's retry.
    std::function<void()> onRetryLookup;
    // The grep header's grouping switch.
    std::function<void(GrepGrouping)> onGroupingChosen;
    // A grep card's link: (dictionary uuid, article uuid, title, line text).
    std::function<void(const std::string&, const std::string&, const std::string&, const std::string&)> onOpenArticle;
    // "Back to grep results", and Back while a grep view is saved.
    std::function<void()> onBackToGrep;
};

// The grep view an article was opened from.
struct SavedGrepView {
    app::DictGrepResponse response;
    GrepGrouping grouping = GrepGrouping::byMatch;
    std::string dictionaryUuid;
    std::string query;
    int scrollOffset = 0;
    // Set when a recovery rebuilt the view; used instead of the offset.
    std::optional<GrepListScrollAnchor> anchor;
};

class SearchDictViews {
public:
    // Makes the views, hidden: the article and the grep view without a
    // parent (the owner places them in its results area and then owns them),
    // the article's hidden scroll bar as a child of `owner`, the back button
    // in `buttonRow` (for its layout) and the strip over `overlay`. The
    // part goes before `owner`.
    SearchDictViews(QWidget& owner, QWidget& buttonRow, QWidget& overlay, SearchDictViewsHandlers handlers);
    ~SearchDictViews();

    SearchDictViews(const SearchDictViews&) = delete;
    SearchDictViews& operator=(const SearchDictViews&) = delete;

    LookupArticleSearchResults* lookupView() const { return m_lookupView; }
    QWidget* grepView() const { return m_grepView; }
    GrepListSearchResults* grepHeader() const { return m_grepHeader; }
    GrepCards* grepCards() const { return m_grepCards; }
    QLabel* grepFailureLabel() const { return m_grepFailure; }
    QToolButton* backToGrepButton() const { return m_backToGrep; }
    ArticleHScrollbar* articleHScrollbar() const { return m_articleStrip; }
    QScrollBar* articleHScrollController() const { return m_articleHScroll; }

    // --- The source ------------------------------------------------------------
    const std::optional<std::string>& lookupDictionaryUuid() const { return m_lookupDictionaryUuid; }
    const std::optional<std::string>& grepDictionaryUuid() const { return m_grepDictionaryUuid; }
    SearchSourceKey source() const { return sourceKeyFor(m_lookupDictionaryUuid, m_grepDictionaryUuid); }
    void chooseDeck();
    void chooseLookup(const std::string& dictionaryUuid);
    void chooseGrep(const std::string& dictionaryUuid);
    void leaveLookup() { m_lookupDictionaryUuid.reset(); }
    void leaveGrep() { m_grepDictionaryUuid.reset(); }

    // --- The lookup -------------------------------------------------------------
    // A lookup of the normalised `query` left.
    void startLookup(const std::string& query);
    // Its answer: the first article of the first word's list; with
    // `position` it opens there, with `aux` it highlights the grep's lines.
    void lookupAnswered(const app::DictLookupResponse& answer, const std::optional<ArticleScrollPosition>& position,
                        const std::optional<GrepAux>& aux);
    void lookupFailed();
    // The lookup of an article opened from grep results left: `title` is
    // the field's new query, `lineText` the line brought into view.
    void startArticleLookup(const std::string& title, const std::string& articleUuid, const std::string& lineText,
                            HighlightedLines lines);
    void articleAnswered(const app::DictLookupByUuidResponse& answer);
    void articleFailed();
    // The lookup's answer and highlights go (the article asked for stays).
    void clearLookupAnswer();
    void clearHighlights();
    void forgetArticle() { m_lookup.articleUuid.reset(); }
    void dropInitialPosition() { m_lookup.initialPosition.reset(); }

    const std::optional<dict::v1::Article>& lookupArticle() const { return m_lookup.article; }
    const std::optional<std::string>& lookupArticleUuid() const { return m_lookup.articleUuid; }
    // The normalised query of the shown lookup (a word, or the title of an
    // article opened from grep results).
    const std::string& lookupQuery() const { return m_lookup.query; }
    bool isLookupLoading() const { return m_lookup.loading; }
    bool isLookupDone() const { return m_lookup.done; }
    bool isLookupFailed() const { return m_lookup.failed; }
    // Loading, answered, failed or holding an article.
    bool lookupStarted() const;

    // --- The grep ---------------------------------------------------------------
    void startGrep();
    // Its answer: kept when successful, else its error is shown.
    void grepAnswered(const app::DictGrepResponse& answer);
    void grepFailed();
    void clearGrepAnswer();
    void setGrouping(GrepGrouping grouping) { m_grep.grouping = grouping; }
    GrepGrouping grouping() const { return m_grep.grouping; }
    const std::optional<app::DictGrepResponse>& grepResult() const { return m_grep.result; }
    bool isGrepLoading() const { return m_grep.loading; }
    bool isGrepDone() const { return m_grep.done; }
    bool isGrepFailed() const { return m_grep.failed; }
    // The grep's matched lines of one article; null when not in the answer.
    HighlightedLines matchedLinesOf(const std::string& articleUuid) const;

    // --- The saved grep view -------------------------------------------------------
    bool hasSavedGrepView() const { return m_savedGrepView.has_value(); }
    const std::optional<SavedGrepView>& savedGrepView() const { return m_savedGrepView; }
    // Saves the grep answer shown, in its grouping, opened in `dictionaryUuid`
    // for `query` at `scrollOffset`; false (nothing saved) without an answer.
    bool saveGrepView(const std::string& dictionaryUuid, const std::string& query, int scrollOffset);
    void keepGrepView(SavedGrepView view);
    void dropSavedGrepView();
    // The saved view becomes the grep shown (no lookup left); none saved:
    // nothing, and no view is returned.
    std::optional<SavedGrepView> restoreSavedGrepView();

    // --- Showing ------------------------------------------------------------------
    // Fills the shown view: the article for `query` when `showLookup`, the
    // grep cards when `showGrep`; the other views' contents go.
    void rebuild(bool showLookup, bool showGrep, const QString& query);
    // The article's reading position, while a lookup started.
    std::optional<ArticleScrollPosition> articlePosition() const;
    // The grep card at `offset` of `page` and its key in the answer.
    GrepListScrollAnchor grepAnchorAt(QWidget* page, int offset) const;
    // Where `page` goes for `anchor` (its card by key, else by index); none
    // while no card of it is laid out on `page`.
    std::optional<int> grepAnchorOffset(const GrepListScrollAnchor& anchor, QWidget* page) const;
    // The article's sideways scroll to the start, or to the fraction of its
    // largest offset; nothing while the article fits.
    void resetArticleHScroll();
    void restoreArticleHScroll(double horizontalFraction);

private:
    struct Lookup {
        bool loading = false;
        bool done = false;
        bool failed = false;
        std::optional<dict::v1::Article> article;
        std::optional<std::string> articleUuid;
        HighlightedLines highlightedLines;
        QString targetLineText;
        std::string query;
        std::optional<ArticleScrollPosition> initialPosition;
    };
    struct Grep {
        bool loading = false;
        bool done = false;
        bool failed = false;
        std::optional<app::DictGrepResponse> result;
        std::optional<std::string> error;
        GrepGrouping grouping = GrepGrouping::byMatch;
    };

    void holdBackEntry();
    void rebuildGrep(bool showGrep);

    QWidget& m_owner;
    SearchDictViewsHandlers m_handlers;
    std::optional<std::string> m_lookupDictionaryUuid;
    std::optional<std::string> m_grepDictionaryUuid;
    Lookup m_lookup;
    Grep m_grep;
    std::optional<SavedGrepView> m_savedGrepView;
    // The LocalHistory entry held while m_savedGrepView is set.
    std::optional<int> m_backEntry;
    ArticleAnchorController m_anchorController;

    LookupArticleSearchResults* m_lookupView = nullptr;
    QWidget* m_grepView = nullptr;
    GrepListSearchResults* m_grepHeader = nullptr;
    GrepCards* m_grepCards = nullptr;
    QLabel* m_grepFailure = nullptr;
    QToolButton* m_backToGrep = nullptr;
    // Never shown: the article view follows it, the strip draws it.
    QScrollBar* m_articleHScroll = nullptr;
    ArticleHScrollbar* m_articleStrip = nullptr;
};

}  // namespace mivor::ui
