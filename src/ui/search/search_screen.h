#pragma once

// The search screen: finds phrases of one deck (paged by 50), offers the
// deck's dictionaries in its saved order, and carries the row and bulk
// actions of the results. Reached as the top-level "/search" (no query) and
// pushed by navigateTo() with an initial query.
//
// The screen keeps the deck search, the form and the wiring; its parts own
// the rest, each with its own invariants: SearchDictionaryOrder (the
// dictionaries offered), SearchDictViews (the lookup and grep views),
// SearchHistoryRecorder and PageScrollWatch (history recording and scroll
// capture), SearchRecovery (bringing a query's view back) and
// SearchRowActions (row and bulk actions, the selection).
//
// Flow and invariants:
// - The query is always compared, sent and recorded in its normalised form.
// - Every deck search (runSearch) and deck change takes a new generation.
//   A first-page outcome older than the last one applied, and any page load
//   of an older generation, changes nothing and shows nothing, so a late
//   answer never lands over newer rows.
// - A deck change empties the deck results and the selection at once.
// - Dictionary-order reloads carry their own tickets; only the latest
//   applies.
// - After every wait an action stops when the screen is gone.
// - Lookup and grep answers are dropped when the mode's dictionary, the
//   normalised query or the opened article changed while they were on
//   their way; there are no request ids.
// - An article opened from grep results keeps the grep answer as a saved
//   view; while it is kept, Back (and "Back to grep results") restores the
//   grep view instead of leaving (an entry of the page's LocalHistory).
// - The deck search of a query is recorded in the search history once: 5 s
//   after the last edit (deck mode only), at an immediate submit, or when
//   the screen goes. Lookups, greps and articles opened from grep results
//   are recorded when answered.
// - The scroll position is captured at the end of a user scroll of the
//   page (a bar release, or a short quiet interval) and persisted 300 ms
//   later; leaving a view flushes it at once. Programmatic jumps end no
//   captured scroll.
// - Recovery asks the history which source a query was last used with and
//   brings that view back where it was left. Each recovery takes a Newest
//   ticket, which the next start or an abandonment makes stale; each step
//   goes on only while its ticket is current. The page-forward loop ends at
//   the first page that fails or adds no rows.
// - While a recovery asks the history the results area is empty, in every
//   mode, with a spinner from 150 ms. The page shrinking under its offset
//   then is no scroll of the user's, and the emptied area gives no position.
// - A deck view left above its first row's top comes back at the page's
//   top; any other deck anchor brings its row to the top of the view.
// - Until the deck and the options are known nothing is searched: a query
//   typed meanwhile stays in the field and is searched then (never replaced
//   by the deck's last search), and an Enter meanwhile acts once then.
//
// Interface thread only.

#include "application/workers/dto/dict_dto.h"
#include "core/clock.h"
#include "database/rows/deck.h"
#include "database/rows/phrase.h"
#include "database/rows/search_options.h"
#include "protocol/messages/dict.pb.h"
#include "ui/controllers/search_history_model.h"
#include "ui/dictionary/external_sources.h"
#include "ui/foundation/screen_action.h"
#include "ui/foundation/top_page_watch.h"
#include "ui/search/lookup_article_view.h"
#include "ui/search/page_scroll_watch.h"
#include "ui/search/search_drag_select.h"
#include "ui/search/search_dict_views.h"
#include "ui/search/search_dictionary_order.h"
#include "ui/search/search_history_recorder.h"
#include "ui/search/search_recovery.h"
#include "ui/search/search_row_actions.h"
#include "ui/search/search_start_input.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QScrollBar;
class QToolButton;

namespace mivor::ui {

class AppNavigator;
class ArticleHScrollbar;
class BusyIndicator;
class BulkActionsPanel;
class DeckChoice;
class DeckDropdown;
class DecksController;
class DictController;
class DrawerNavigator;
class GoUpButton;
class GrepCards;
class GrepListSearchResults;
class InfiniteScrollController;
class PhraseSearchResults;
class PhrasesController;
class ScreenShell;
class SearchController;
class SearchForm;
class SearchHistoryController;
class SearchOptionsDialog;
class SearchSourceSlider;
class SettingsControllerImpl;
class TtsController;
class TtsPlayButton;
class UiTimer;
class UiTimerFactory;

// What the screen is built from. The six controllers are required and must
// outlive the screen.
struct SearchScreenDependencies {
    SearchController* searchController = nullptr;
    DecksController* decksController = nullptr;
    SettingsControllerImpl* settingsController = nullptr;
    PhrasesController* phrasesController = nullptr;
    DictController* dictController = nullptr;
    SearchHistoryController* searchHistoryController = nullptr;
    // Opens the phrase editor over the screen; completes when it closes.
    std::function<QCoro::Task<void>(QWidget*, db::Phrase)> onOpenPhrase;
    // Null: no speech.
    TtsController* ttsController = nullptr;
    std::optional<std::string> initialQuery;
    // Stamps "I forgot" and its history item; null: the system clock.
    const core::Clock* clock = nullptr;
    // Drives the query debounce; null: real timers.
    UiTimerFactory* timers = nullptr;
};

class SearchScreen : public QWidget {
    Q_OBJECT

public:
    explicit SearchScreen(SearchScreenDependencies dependencies, QWidget* parent = nullptr);
    ~SearchScreen() override;

    // Pushes a page of a new screen on `navigator`; completes when it is
    // popped.
    static QCoro::Task<void> navigateTo(AppNavigator* navigator, SearchScreenDependencies dependencies);

    // --- What the screen shows (for tests and the frame) --------------------
    ScreenShell* shell() const { return m_shell; }
    SearchForm* form() const { return m_form; }
    SearchSourceSlider* sourceSlider() const { return m_slider; }
    DeckDropdown* deckDropdown() const { return m_deckDropdown; }
    PhraseSearchResults* results() const { return m_resultsView; }
    BulkActionsPanel* bulkActionsPanel() const { return m_rowActions->bulkPanel(); }
    // The strip at the results' left edge that selects rows by dragging;
    // shown while a row is selected.
    DragSelectStrip* dragSelectStrip() const { return m_dragSelect->strip(); }
    GoUpButton* goUpButton() const { return m_goUp; }
    QToolButton* secondaryHistoryButton() const { return m_secondaryHistory; }
    QToolButton* externalSourcesButton() const { return m_externalSources; }
    TtsPlayButton* playButton() const { return m_playButton; }
    // The options dialog while it is open.
    SearchOptionsDialog* optionsDialog() const;

    std::string normalizedQuery() const;
    const std::optional<std::string>& selectedDeckUuid() const { return m_selectedDeckUuid; }
    const db::SearchOptions& options() const { return m_options; }
    const std::vector<db::Phrase>& resultRows() const { return m_results; }
    const std::optional<std::int64_t>& totalCount() const { return m_totalCount; }
    bool isSearching() const { return m_isSearching; }
    bool hasMore() const { return m_hasMore; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool isRegexInvalid() const { return m_isRegexInvalid; }
    const std::set<std::string>& selectedUuids() const { return m_rowActions->selectedUuids(); }
    const std::set<std::string>& quickViewUuids() const { return m_rowActions->quickViewUuids(); }
    const std::vector<dict::v1::Dictionary>& dictionaries() const { return m_order->dictionaries(); }
    const std::vector<std::string>& savedDictionaryOrder() const { return m_order->savedOrder(); }
    const std::optional<std::string>& lookupDictionaryUuid() const { return m_dictViews->lookupDictionaryUuid(); }
    const std::optional<std::string>& grepDictionaryUuid() const { return m_dictViews->grepDictionaryUuid(); }
    const std::optional<std::string>& lastSearchedQuery() const { return m_lastSearchedQuery; }
    const std::map<std::string, int>& stableIdToIndex() const { return m_stableIdToIndex; }
    const std::optional<SearchScrollPosition>& scrollPosition() const { return m_recorder->position(); }
    // The first card whose bottom lies below the page offset, bisecting
    // over cards laid out top to bottom: (index, fraction of it above).
    static std::pair<std::size_t, double> findFirstVisibleCard(const std::vector<QWidget*>& cards, QWidget* page,
                                                               int offset) {
        return PageScrollWatch::findFirstVisibleCard(cards, page, offset);
    }
    std::size_t resultCardKeyCount() const { return m_resultCardKeys.size(); }

    // Lookup and grep.
    LookupArticleSearchResults* lookupView() const { return m_dictViews->lookupView(); }
    QWidget* grepView() const { return m_dictViews->grepView(); }
    // Null unless shown.
    GrepListSearchResults* grepHeader() const { return m_dictViews->grepHeader(); }
    GrepCards* grepCards() const { return m_dictViews->grepCards(); }
    QLabel* grepFailureLabel() const { return m_dictViews->grepFailureLabel(); }
    QToolButton* backToGrepButton() const { return m_dictViews->backToGrepButton(); }
    // The strip under the article that scrolls it sideways (an overlay
    // child) and the scroll it drives.
    ArticleHScrollbar* articleHScrollbar() const { return m_dictViews->articleHScrollbar(); }
    QScrollBar* articleHScrollController() const { return m_dictViews->articleHScrollController(); }
    const std::optional<dict::v1::Article>& lookupArticle() const { return m_dictViews->lookupArticle(); }
    bool isLookupLoading() const { return m_dictViews->isLookupLoading(); }
    bool isLookupFailed() const { return m_dictViews->isLookupFailed(); }
    bool isGrepLoading() const { return m_dictViews->isGrepLoading(); }
    bool isGrepFailed() const { return m_dictViews->isGrepFailed(); }
    const std::optional<app::DictGrepResponse>& grepResult() const { return m_dictViews->grepResult(); }
    GrepGrouping grepGrouping() const { return m_dictViews->grouping(); }
    bool hasSavedGrepView() const { return m_dictViews->hasSavedGrepView(); }
    bool isRecovering() const { return m_recovery->isRecovering(); }
    bool showsRecoverySpinner() const { return m_recovery->showsSpinner(); }
    // The results area's indicator while a recovery's history lookup has
    // lasted 150 ms; hidden otherwise.
    BusyIndicator* recoverySpinner() const { return m_recovery->spinner(); }

    // --- Actions (what the controls call; each returns at once) -------------
    void changeDeck(const std::string& deckUuid);
    void onItemTap(const db::Phrase& phrase) { m_rowActions->onItemTap(phrase); }
    void onIForgot(const db::Phrase& phrase) { m_rowActions->onIForgot(phrase); }
    void onUnpostpone(const db::Phrase& phrase) { m_rowActions->onUnpostpone(phrase); }
    void onSelectPhrase(const db::Phrase& phrase) { m_rowActions->onSelectPhrase(phrase); }
    void onTogglePhraseSelection(const db::Phrase& phrase) { m_rowActions->onTogglePhraseSelection(phrase); }
    void onQuickViewToggle(const db::Phrase& phrase) { m_rowActions->onQuickViewToggle(phrase); }
    void bulkCopyPhrases() { m_rowActions->bulkCopyPhrases(); }
    void bulkMovePhrases() { m_rowActions->bulkMovePhrases(); }
    void deselectAll() { m_rowActions->deselectAll(); }
    // The gear: the options dialog, once the options and the deck's
    // dictionaries are known (a press before waits for them).
    void openSearchOptionsDialog();
    // A row's "Search" entries: the text becomes this screen's query.
    void submitQuery(const std::string& text);
    // An input-history entry was chosen.
    void onSearchHistoryItemSelected(const QString& text);
    void onGoUpButtonPressed();
    // The source slider's buttons.
    void onDeckSourceSelected();
    void onLookupSourceSelected(const std::string& dictionaryUuid);
    void onGrepSourceSelected(const std::string& dictionaryUuid);
    // A grep card's link: opens the article in lookup mode, keeping the grep
    // view to go back to. An empty line text brings no line into view.
    void openGrepArticle(const std::string& query, const std::string& articleUuid, const std::string& dictionaryUuid,
                         const std::string& lineText);
    void setGrepGrouping(GrepGrouping grouping);
    // "Back to grep results" and Back while an article from grep is shown.
    void restoreGrepViewState();
    // Search chosen again in the drawer while shown.
    QCoro::Task<void> handleSearchScreenActivated();
    // The near-bottom action of the page's scroll.
    void maybeLoadNextPage();
    // Pull-to-refresh, the refresh keys and button.
    QCoro::Task<void> refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Start and queries.
    QCoro::Task<void> initialize();
    QCoro::Task<void> prefillFromHistory(std::string deckUuid);
    void onQueryChanged();
    // "Play audio" speaks the query in the deck's language: both may have
    // changed.
    void updatePlayButton();
    void updateRegexValidity();
    void onFormSubmit();
    void onFormExplicitSubmit();
    void emitImmediateSubmit();
    void emitActivityEventForDeckUuid(const std::optional<std::string>& deckUuid);
    // Puts the screen's own text into the field: no edit of the user's.
    void putQuery(const std::string& text);
    // The start has ended: what the user did in the field meanwhile acts,
    // else the deck's last search is put back.
    QCoro::Task<void> afterStart();
    void afterNextFrame(std::function<void()> action);

    // Deck search.
    QCoro::Task<void> runSearch();
    QCoro::Task<void> maybeRunSearch();
    QCoro::Task<void> loadNextPage();
    void clearDeckResults();
    void rebuildStableIdToIndex();
    // Indexes the rows from `from` on (a page just added).
    void indexStableIds(std::size_t from);
    void appendCardKeys(std::size_t count);
    // What the row actions change of the rows.
    SearchRowActionsHost rowActionsHost();
    void replaceRow(const db::Phrase& phrase);
    void removeRows(const std::set<std::string>& uuids, bool countDown);

    // Recovery (search_screen_recovery.cpp).
    QCoro::Task<void> tryRecover(std::string deckUuid, std::string query,
                                 std::optional<SearchSourceKey> explicitSource = std::nullopt,
                                 bool suppressGrepRestore = false);
    Newest::Ticket beginRecovery();
    void abandonRecovery();
    bool isSourceAvailable(const SearchSourceKey& source) const;
    QCoro::Task<void> dispatchSource(SearchSourceKey source);
    QCoro::Task<void> runRecoveryPageForwardLoop(ListScrollAnchor anchor, Newest::Ticket current);
    void applyListScrollAnchor(ListScrollAnchor anchor, Newest::Ticket current);
    // Brings the page's layout and range up to date with the rows now.
    void layOutPageNow();
    std::optional<int> rowOffset(std::size_t index, double fraction) const;
    // Where the page goes for `anchor`, whose row is now at `index`.
    std::optional<int> anchorOffset(const ListScrollAnchor& anchor, std::size_t index) const;
    void jumpToGrepAnchor(const GrepListScrollAnchor& anchor, bool suppressScrollPersist);
    QCoro::Task<void> reconstructGrepBackToGrep(std::string deckUuid, Newest::Ticket current, GrepAux aux,
                                                std::string shownDictionaryUuid, std::string shownQuery);

    // Lookup and grep (search_screen_dict.cpp).
    SearchDictViewsHandlers dictViewsHandlers();
    QCoro::Task<void> runDictLookup(std::string dictionaryUuid);
    QCoro::Task<void> runGrepSearch(std::string dictionaryUuid);
    QCoro::Task<void> runDictLookupByUuid(std::string query, std::string articleUuid, std::string dictionaryUuid,
                                          std::string lineText);
    void onQueryChangedClearGrep();
    void rebuildDictViews();
    // After the next frame, while the screen lives and an article is
    // attached: its sideways scroll to the start, or to the fraction of
    // its largest offset.
    void resetArticleHScroll();
    void restoreArticleHScroll(double horizontalFraction);

    // History recording and scroll capture (search_screen_history.cpp).
    SearchHistoryShown shownForHistory() const;
    void onScrollEnd();
    std::optional<SearchScrollPosition> captureScrollAnchor() const;
    // The box of the deck result at `index` on `page`: (top, height).
    std::optional<std::pair<int, int>> deckRowBox(std::size_t index, const QWidget* page) const;
    // The query of the view shown: the looked-up or searched one, which the
    // field no longer holds once the user typed on.
    std::string shownViewQuery() const;
    // Takes the shown view's position, owned by that view.
    void captureShownView();
    void recaptureScrollIfAttached();
    // The application is about to exit: the scroll write, waited for at
    // most 300 ms.
    QCoro::Task<void> onExitRequested();
    QCoro::Task<void> captureAndFlushScroll();

    // Dictionary order and the options dialog (search_screen_dict_order.cpp).
    QCoro::Task<void> reloadDictionaryOrder(std::optional<std::vector<dict::v1::Dictionary>> preloaded = std::nullopt);
    void resetActiveIfNotFound();
    QCoro::Task<void> openSearchOptionsDialogTask();
    // Opens the dialog a press asked for while the screen could not show it
    // yet, once it can, and only while the screen has stayed the page on
    // top since that press; a press whose screen was covered meanwhile is
    // dropped.
    void openPendingOptionsDialog();
    void onDialogOptionsChanged(const db::SearchOptions& options);
    QCoro::Task<void> onDialogOrderChanged(std::vector<dict::v1::Dictionary> list);
    QCoro::Task<void> onDialogResetOrder();
    void revertDialog();
    void saveOptions();

    // History pop-ups.
    QCoro::Task<void> showHistoryPopup(bool flushScrollFirst);

    // "Open in external sources": the deck's languages, absent while the
    // deck list is still to come; the dialog, and the languages handed to
    // it once they came.
    std::optional<ExternalSourceLanguages> deckLanguages() const;
    QCoro::Task<void> showExternalSources();
    void fillExternalSources();

    void start(QCoro::Task<void> task, const char* what);
    void buildWidgets();
    void rebuild();
    // What the results area under the source slider shows: the first of
    // these that holds. A recovery's history lookup shows nothing, then the
    // spinner; a grep once it started; a lookup once it started; otherwise
    // (also grep mode before its first grep) the deck results.
    enum class ResultsArea { nothing, recoverySpinner, grep, lookup, phrases };
    ResultsArea resultsArea() const;
    void showResultsArea();
    // Shows the deck results anew from the screen's state.
    void rebuildResults();
    // What a page load changes of them: the progress row, the page's rows.
    void showLoadingMore();
    void showAppendedPage(const std::vector<db::Phrase>& page);
    void finishResultsUpdate();
    void updateFloatingButtons();

    SearchController* m_searchController;
    DecksController* m_decksController;
    SettingsControllerImpl* m_settingsController;
    DictController* m_dictController;
    SearchHistoryController* m_searchHistoryController;
    TtsController* m_ttsController;
    std::optional<std::string> m_initialQuery;
    const core::Clock* m_clock;
    UiTimerFactory* m_timers;

    // The deck, the form and the deck search.
    std::optional<std::vector<db::Deck>> m_decks;
    std::optional<std::string> m_selectedDeckUuid;
    std::unique_ptr<DeckChoice> m_deckChoice;
    db::SearchOptions m_options;
    std::optional<std::string> m_lastSearchedQuery;
    std::vector<db::Phrase> m_results;
    std::optional<std::int64_t> m_totalCount;
    std::int64_t m_page = 0;
    bool m_isSearching = false;
    bool m_hasMore = false;
    bool m_isLoadingMore = false;
    bool m_isRegexInvalid = false;
    std::vector<std::uint64_t> m_resultCardKeys;
    std::uint64_t m_nextCardKey = 0;
    std::map<std::string, int> m_stableIdToIndex;
    // The deck search's generation: every runSearch and deck change takes
    // the next; the last first-page outcome applied keeps its own. Counted
    // here rather than with Newest tickets: a first page applies unless an
    // outcome of a later search was applied already, so an older answer
    // that comes while a newer search still runs does land. A ticket knows
    // only newest or stale, not which of two runs came first.
    std::uint64_t m_searchGeneration = 0;
    std::uint64_t m_appliedGeneration = 0;
    std::string m_lastListenedNormalizedQuery;
    // What the user did in the field before the start ended.
    SearchStartInput m_startInput;
    // Set while putQuery writes the field.
    bool m_puttingQuery = false;
    // The external sources dialog while it is open.
    QPointer<ExternalSourcesDialog> m_externalSourcesDialog;
    // The gear was pressed before the dialog could show what is in force:
    // the press, watched until it opens the dialog or is dropped.
    std::optional<TopPageWatch> m_pendingOptionsPress;

    // Wiring.
    int m_exitHandler = 0;
    bool m_didInitDependencies = false;
    DrawerNavigator* m_drawerNavigator = nullptr;

    // The parts (made in this order: their timers fire in it when due
    // together).
    std::unique_ptr<SearchDictionaryOrder> m_order;
    std::unique_ptr<SearchHistoryRecorder> m_recorder;
    std::unique_ptr<PageScrollWatch> m_scrollWatch;
    std::unique_ptr<SearchRecovery> m_recovery;
    std::unique_ptr<SearchRowActions> m_rowActions;
    std::unique_ptr<SearchDictViews> m_dictViews;
    std::unique_ptr<SearchDragSelect> m_dragSelect;

    // Widgets.
    ScreenShell* m_shell = nullptr;
    InfiniteScrollController* m_infiniteScroll = nullptr;
    QToolButton* m_externalSources = nullptr;
    TtsPlayButton* m_playButton = nullptr;
    DeckDropdown* m_deckDropdown = nullptr;
    SearchForm* m_form = nullptr;
    SearchSourceSlider* m_slider = nullptr;
    PhraseSearchResults* m_resultsView = nullptr;
    QWidget* m_bottomRow = nullptr;
    QToolButton* m_secondaryHistory = nullptr;
    GoUpButton* m_goUp = nullptr;
    QPointer<SearchOptionsDialog> m_dialog;
};

}  // namespace mivor::ui
