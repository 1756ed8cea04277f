// The search screen's start, layout, query handling and deck search, and
// the wiring of its parts. Each action is a coroutine started without being
// waited for; it awaits the controllers through attempt() and checks after
// every wait that the screen still exists. The row actions live in
// SearchRowActions; the screen's other files hold its glue to the other
// parts: search_screen_dict.cpp (lookup and grep), search_screen_history.cpp
// (recording and scroll capture), search_screen_recovery.cpp and
// search_screen_dict_order.cpp (the dictionary order and the options
// dialog).

#include "ui/search/search_screen.h"

#include "application/workers/dto/history_dto.h"
#include "core/app_logger.h"
#include "core/search_matching.h"
#include "core/white_space.h"
#include "ui/common/backend_client_base.h"
#include "ui/common/bulk_actions_panel.h"
#include "ui/common/current_challenge.h"
#include "ui/common/go_up_button.h"
#include "ui/common/guarded_start.h"
#include "ui/common/infinite_scroll_controller.h"
#include "ui/common/local_history.h"
#include "ui/common/painted_icons.h"
#include "ui/common/palette_follower.h"
#include "ui/common/ui_timer.h"
#include "ui/common/virtual_row_list.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/search_controller.h"
#include "ui/controllers/search_history_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/decks_common/deck_choice.h"
#include "ui/dictionary/dictionary_icons.h"
#include "ui/dictionary/external_sources.h"
#include "ui/dictionary/search_source_slider.h"
#include "ui/foundation/exit_handlers.h"
#include "ui/foundation/app_navigator.h"
#include "ui/search/search_options_dialog.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/opener_button.h"
#include "ui/foundation/route.h"
#include "ui/foundation/screen_action.h"
#include "ui/input_history/input_history_controller.h"
#include "ui/input_history/input_history_popup.h"
#include "ui/navigation/drawer_navigator.h"
#include "ui/search/article_hscrollbar.h"
#include "ui/search/grep_search_results.h"
#include "ui/search/phrase_search_results.h"
#include "ui/search/search_form.h"
#include "ui/search/search_options_dialog.h"
#include "ui/shell/screen_shell.h"
#include "ui/speech/tts_controller.h"
#include "ui/speech/tts_play_button.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSize>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace mivor::ui {
namespace {

// Logger name shared by the warnings here and by every startGuarded and callGuarded call.
constexpr const char* kLogger = "mivor_search";
// Rows per page. A page with at least this many rows sets m_hasMore, so a deck with exactly 100
// matches asks for a third page, and that short page ends paging.
constexpr std::size_t kPageSize = 50;

const char* const kHelpText =
    "The Search screen lets you quickly find phrases across your deck. Type a word or expression in the search box "
    "to see matching results.\n\nUse the search-mode options to switch between fuzzy matching, substring search, "
    "regular expressions, and exact matching. Tap the settings icon to reveal additional options such as field "
    "selection, case sensitivity, and sort order.\n\nTap any result to open and edit it.";

void logSearchWarning(const std::string& text) {
    core::AppLogger::instance(kLogger).warning(text);
}

// client must not be null; showHistoryPopup checks it before building the loader. The response's
// items are copied out before returning.
QCoro::Task<std::vector<app::DisplayHistoryItem>> fetchHistoryItems(BackendClientBase* client, std::string deckUuid) {
    app::FetchLocalHistoryItemsRequest request;
    request.deckUuid = std::move(deckUuid);
    const app::FetchLocalHistoryItemsResponse response = co_await client->send(std::move(request));
    std::vector<app::DisplayHistoryItem> items = response.items;
    co_return items;
}

// A query searched in the cue field is recorded as a cue, and a query in any other field as
// content. Example: field cue with query "run" gives content "" and cue "run"; field both gives
// content "run" and cue "".
PendingHistorySubmission searchSubmission(const std::string& deckUuid, const std::string& query,
                                          const db::SearchOptions& options) {
    const bool cue = options.field == db::SearchField::cue;
    PendingHistorySubmission submission;
    submission.deckUuid = deckUuid;
    submission.type = input_history::v1::HISTORY_TYPE_SEARCH_QUERY;
    submission.content = cue ? std::string() : query;
    submission.cue = cue ? query : std::string();
    return submission;
}

}  // namespace

// Construction order matters. The infinite scroll comes before PageScrollWatch, which holds it.
// m_recovery and m_rowActions come before buildWidgets, which places the spinner row and hands
// m_rowActions to SearchDragSelect. buildWidgets comes before DeckChoice, which takes the dropdown
// it makes. A null clock falls back to the system clock, and null timers to the system factory,
// though m_timers itself stays null for the form and the row actions.
SearchScreen::SearchScreen(SearchScreenDependencies dependencies, QWidget* parent)
    : QWidget(parent),
      m_searchController(dependencies.searchController),
      m_decksController(dependencies.decksController),
      m_settingsController(dependencies.settingsController),
      m_dictController(dependencies.dictController),
      m_searchHistoryController(dependencies.searchHistoryController),
      m_ttsController(dependencies.ttsController),
      m_initialQuery(std::move(dependencies.initialQuery)),
      m_clock(dependencies.clock != nullptr ? dependencies.clock : &core::systemClock()),
      m_timers(dependencies.timers),
      m_options(defaultSearchOptions()) {
    setObjectName(QStringLiteral("searchScreen"));
    // The handler holds a ScreenLifetime, so an exit request that runs after the screen is gone
    // does nothing; the destructor also removes the handler.
    m_exitHandler = ExitHandlers::instance().add([screen = ScreenLifetime(this), this]() -> QCoro::Task<void> {
        if (screen.alive()) {
            co_await onExitRequested();
        }
    });
    // Leaving the application saves the scroll position without waiting.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationInactive || state == Qt::ApplicationHidden ||
            state == Qt::ApplicationSuspended) {
            start(captureAndFlushScroll(), "Saving the scroll position failed");
        }
    });
    // Back undoes the selection (the bulk panel's entry) before it leaves.
    new LocalHistory(this);
    m_infiniteScroll = new InfiniteScrollController([this] { maybeLoadNextPage(); },
                                                    [this] { updateFloatingButtons(); }, this);
    UiTimerFactory& timers = m_timers != nullptr ? *m_timers : systemUiTimerFactory();
    m_order = std::make_unique<SearchDictionaryOrder>(*m_dictController, ScreenLifetime(this));
    m_recorder = std::make_unique<SearchHistoryRecorder>(*m_searchHistoryController, m_options, timers,
                                                         ScreenLifetime(this), [this] { return shownForHistory(); });
    m_scrollWatch = std::make_unique<PageScrollWatch>(*m_infiniteScroll, timers, *this, [this] { onScrollEnd(); });
    m_recovery = std::make_unique<SearchRecovery>(timers, *this, [this] { rebuild(); });
    m_rowActions = std::make_unique<SearchRowActions>(*dependencies.phrasesController,
                                                      std::move(dependencies.onOpenPhrase), *m_clock, *this,
                                                      rowActionsHost(), m_timers);
    buildWidgets();
    m_deckChoice = std::make_unique<DeckChoice>(
        *m_decksController, *m_settingsController,
        DeckChoice::Screen{this, &m_decks, &m_selectedDeckUuid, m_deckDropdown, [this] { rebuild(); },
                           [this] { m_order->setDeck(m_decks, m_selectedDeckUuid); }});
    // The initial query is set before the listeners are connected, so it counts as neither an edit
    // nor a query change. m_lastListenedNormalizedQuery is then set to it, so the first real
    // change is measured from it.
    if (m_initialQuery) {
        m_form->field()->setText(QString::fromStdString(*m_initialQuery));
    }
    m_lastListenedNormalizedQuery = normalizedQuery();
    // The query listeners: every change of text or caret.
    connect(m_form->field(), &QLineEdit::textChanged, this, [this] {
        // Only text the user changes counts as an edit, because putQuery raises m_puttingQuery
        // around its own setText. SearchStartInput uses the edit to decide what the start does.
        if (!m_puttingQuery) {
            m_startInput.noteEdit();
        }
    });
    // Caret moves also call onQueryChanged, which tells them apart from real changes by comparing
    // the normalized query.
    connect(m_form->field(), &QLineEdit::textChanged, this, [this] { onQueryChanged(); });
    connect(m_form->field(), &QLineEdit::cursorPositionChanged, this, [this] { onQueryChanged(); });
    // A first rebuild shows the empty state before initialize() loads the deck and the options.
    rebuild();
    start(initialize(), "Starting the search screen failed");
}

SearchScreen::~SearchScreen() {
    // The parts go before the child widgets; the lookup view goes with
    // its part, whose anchor controller its renderer unregisters from.
    m_recorder->stopPersist();
    // Removed first, so no exit request reaches the screen while it is torn down.
    ExitHandlers::instance().remove(m_exitHandler);
    // Runs at once up to the write; nothing of the screen is used after it.
    startGuarded(captureAndFlushScroll(), kLogger, "Saving the scroll position failed");
    m_recorder->teardown();
    if (m_ttsController != nullptr) {
        m_ttsController->stop();
    }
    if (m_drawerNavigator != nullptr) {
        m_drawerNavigator->clearSameRouteCallback();
    }
    if (m_dialog != nullptr) {
        m_dialog->deleteLater();
    }
}

// The dependencies are copied into the route's factory, which builds the screen with no parent.
// The coroutine ends when the route's closed value arrives, whatever that value holds.
QCoro::Task<void> SearchScreen::navigateTo(AppNavigator* navigator, SearchScreenDependencies dependencies) {
    if (navigator == nullptr) {
        co_return;
    }
    const OneShot<std::any> closed = navigator->push(
        Route::page(RouteSettings{}, NavDirection::forward, [dependencies] { return new SearchScreen(dependencies); }));
    co_await closed;
}

void SearchScreen::start(QCoro::Task<void> task, const char* what) {
    startScreenAction(std::move(task), what);
}

// Every comparison of queries here (last searched, last listened, history) uses this normalized
// form, not the raw text.
std::string SearchScreen::normalizedQuery() const {
    return core::normalizeSearchQuery(m_form->field()->text().toStdString());
}

// --- Widgets -------------------------------------------------------------------

void SearchScreen::buildWidgets() {
    auto* top = new QWidget;
    top->setObjectName(QStringLiteral("search_toolbar"));
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    m_externalSources = new QToolButton(top);
    m_externalSources->setObjectName(QStringLiteral("external_sources_button"));
    followPaletteIcon(*m_externalSources, QPalette::ButtonText,
                      [](const QColor& colour) { return globeIcon(colour); });
    m_externalSources->setAutoRaise(true);
    m_externalSources->setToolTip(QStringLiteral("Open in external sources"));
    markOpensOnly(*m_externalSources);
    connect(m_externalSources, &QToolButton::clicked, this,
            [this] { start(showExternalSources(), "External sources failed"); });
    topRow->addWidget(m_externalSources);
    // Without a speech controller there is no play button, and updatePlayButton skips it.
    if (m_ttsController != nullptr) {
        const TtsPlayButtonLook look;
        m_playButton = new TtsPlayButton(m_ttsController, QStringLiteral("Play audio"), look, top);
        m_playButton->setObjectName(QStringLiteral("search_play_audio"));
        topRow->addWidget(m_playButton);
        // "Play audio" shows only for a query in a spoken language, and it is
        // taller than the deck dropdown: the row keeps its room from the
        // start, so the field below stays under a click aimed at it when
        // the deck's language arrives or the first letter is typed.
        if (look.fixedSize) {
            top->setMinimumHeight(look.fixedSize->height());
        }
    }
    topRow->addStretch(1);
    m_deckDropdown = new DeckDropdown(
        m_decks, m_selectedDeckUuid, [this](const std::string& deckUuid) { changeDeck(deckUuid); }, {}, top);
    m_deckDropdown->setObjectName(QStringLiteral("deckDropdown"));
    topRow->addWidget(m_deckDropdown);

    // The form gets three handlers: its submit, an explicit submit that the start notes as an
    // Enter, and its history button. That button opens the popup without first saving the scroll
    // position, unlike the bottom-row button.
    m_form = new SearchForm(SearchFormHandlers{[this] { onFormSubmit(); }, [this] { onFormExplicitSubmit(); },
                                               [this] { start(showHistoryPopup(false), "History failed"); }},
                            m_timers);

    m_slider = new SearchSourceSlider(SearchSourceSliderConfig{});
    m_slider->setObjectName(QStringLiteral("search_source_slider"));

    PhraseSearchResultsActions actions;
    actions.onItemTap = [this](const db::Phrase& phrase) { onItemTap(phrase); };
    actions.onUnpostpone = [this](const db::Phrase& phrase) { onUnpostpone(phrase); };
    actions.onQuickViewToggle = [this](const db::Phrase& phrase) { onQuickViewToggle(phrase); };
    actions.onSelectPhrase = [this](const db::Phrase& phrase) { onSelectPhrase(phrase); };
    actions.onTogglePhraseSelection = [this](const db::Phrase& phrase) { onTogglePhraseSelection(phrase); };
    actions.onIForgot = [this](const db::Phrase& phrase) { onIForgot(phrase); };
    // A search requested by the results view goes through submitQuery, like a choice from the
    // history.
    actions.onSearch = [this](const std::string& text) { submitQuery(text); };
    m_resultsView = new PhraseSearchResults(std::move(actions));
    m_dragSelect = std::make_unique<SearchDragSelect>(*m_resultsView, *m_rowActions);

    auto* blank = new QWidget;
    blank->setFixedHeight(64);

    auto* overlay = new QWidget;
    overlay->setObjectName(QStringLiteral("searchOverlay"));
    auto* overlayColumn = new QVBoxLayout(overlay);
    overlayColumn->setContentsMargins(8, 8, 8, 8);
    overlayColumn->addStretch(1);
    m_bottomRow = new QWidget(overlay);
    m_bottomRow->setObjectName(QStringLiteral("searchBottomRow"));
    auto* bottom = new QHBoxLayout(m_bottomRow);
    bottom->setContentsMargins(0, 0, 0, 0);
    // SearchDictViews adds its own views to the overlay and the bottom row; its back-to-grep
    // button is placed next.
    m_dictViews = std::make_unique<SearchDictViews>(*this, *m_bottomRow, *overlay, dictViewsHandlers());
    // The way back to grep results comes first, at the row's left end.
    bottom->addWidget(m_dictViews->backToGrepButton());
    // Without a stretch factor the blank yields all the free width to the
    // bulk panel (factor 1) while it is shown, and takes it otherwise.
    bottom->addStretch(0);
    m_secondaryHistory = new QToolButton(m_bottomRow);
    m_secondaryHistory->setObjectName(QStringLiteral("secondary_history_button"));
    followPaletteIcon(*m_secondaryHistory, QPalette::ButtonText,
                      [](const QColor& colour) { return historyIcon(colour); });
    m_secondaryHistory->setToolTip(QStringLiteral("History"));
    markOpensOnly(*m_secondaryHistory);
    connect(m_secondaryHistory, &QToolButton::clicked, this,
            [this] { start(showHistoryPopup(true), "History failed"); });
    bottom->addWidget(m_secondaryHistory);
    m_goUp = new GoUpButton([this] { onGoUpButtonPressed(); }, m_bottomRow);
    m_goUp->setObjectName(QStringLiteral("go_up_button"));
    bottom->addWidget(m_goUp);
    overlayColumn->addWidget(m_bottomRow);
    // The floating buttons stand above the strip, not over its thumb.
    connect(m_dictViews->articleHScrollbar(), &ArticleHScrollbar::shownChanged, overlayColumn, [overlayColumn](bool shown) {
        overlayColumn->setContentsMargins(8, 8, 8, 8 + (shown ? ArticleHScrollbar::kHeight : 0));
    });

    ScreenShellOptions options;
    options.title = QStringLiteral("Search");
    options.helpText = QString::fromUtf8(kHelpText);
    // The children stack in this order. showResultsArea keeps at most one of the spinner row, the
    // results, the lookup view and the grep view visible.
    options.children = {top,           m_form,
                        m_slider,      m_recovery->spinnerRow(),
                        m_resultsView, m_dictViews->lookupView(),
                        m_dictViews->grepView(), blank};
    options.infiniteScrollController = m_infiniteScroll;
    options.overlay = overlay;
    // The shell's refresh awaits refresh().
    options.onRefresh = [this] { return refresh(); };
    m_shell = new ScreenShell(std::move(options), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_shell);
}

// Pushes the whole screen state into the widgets. It is called after most state changes, including
// the spinner becoming due and a deck loading. The slider config is rebuilt each time with fresh
// callbacks, and the results and dictionary views are redrawn last.
void SearchScreen::rebuild() {
    m_deckDropdown->setSelectedUuid(m_selectedDeckUuid);
    m_deckDropdown->setLoadFailed(m_deckChoice->failure().has_value());
    m_form->setOptions(m_options);
    m_form->setDeckUuid(m_selectedDeckUuid);
    m_form->setQueryInvalid(m_isRegexInvalid);

    SearchSourceSliderConfig slider;
    slider.dictionaries = m_order->dictionaries();
    // While recovering no source shows as active.
    const bool recovering = m_recovery->isRecovering();
    slider.activeLookupUuid =
        recovering ? std::optional<std::string>("__recovering__") : m_dictViews->lookupDictionaryUuid();
    slider.activeGrepUuid = recovering ? std::nullopt : m_dictViews->grepDictionaryUuid();
    slider.onDeckSelected = [this] { onDeckSourceSelected(); };
    slider.onLookupSelected = [this](const dict::v1::Dictionary& dictionary) {
        onLookupSourceSelected(dictionary.dictionary_uuid());
    };
    slider.onGrepSelected = [this](const dict::v1::Dictionary& dictionary) {
        onGrepSourceSelected(dictionary.dictionary_uuid());
    };
    slider.onOptionsPressed = [this] { openSearchOptionsDialog(); };
    m_slider->setConfig(std::move(slider));
    // The deck's languages may have come (or gone) with this change.
    updatePlayButton();
    fillExternalSources();
    rebuildResults();
    rebuildDictViews();
}

// A running recovery wins: the spinner once it is due, otherwise nothing. Next comes grep, but
// only while it loads or after it has answered; then a chosen lookup, shown only once started;
// otherwise the deck's phrases. Example: a grep dictionary chosen but idle plus a started lookup
// gives lookup, while a grep that is loading gives grep whatever the lookup.
SearchScreen::ResultsArea SearchScreen::resultsArea() const {
    if (m_recovery->isRecovering()) {
        return m_recovery->showsSpinner() ? ResultsArea::recoverySpinner : ResultsArea::nothing;
    }
    const SearchDictViews& dict = *m_dictViews;
    if (dict.grepDictionaryUuid() && (dict.isGrepLoading() || dict.isGrepDone())) {
        return ResultsArea::grep;
    }
    if (dict.lookupDictionaryUuid()) {
        return dict.lookupStarted() ? ResultsArea::lookup : ResultsArea::nothing;
    }
    return ResultsArea::phrases;
}

void SearchScreen::showResultsArea() {
    const ResultsArea area = resultsArea();
    // When the area is nothing, all four are hidden.
    m_recovery->spinnerRow()->setVisible(area == ResultsArea::recoverySpinner);
    m_resultsView->setVisible(area == ResultsArea::phrases);
    m_dictViews->lookupView()->setVisible(area == ResultsArea::lookup);
    m_dictViews->grepView()->setVisible(area == ResultsArea::grep);
}

void SearchScreen::rebuildResults() {
    // The full redraw copies every row, the total and both mark sets into the view.
    // showLoadingMore and showAppendedPage touch only the footer or the new page, so appending a
    // page after thousands of rows does not redraw them.
    showResultsArea();
    PhraseSearchResultsValues values;
    values.phrases = m_results;
    values.totalCount = m_totalCount;
    values.isLoadingMore = m_isLoadingMore;
    values.quickViewUuids = m_rowActions->quickViewUuids();
    values.selectedUuids = m_rowActions->selectedUuids();
    values.selectionMode = !m_rowActions->selectedUuids().empty();
    m_resultsView->setValues(std::move(values));
    finishResultsUpdate();
}

void SearchScreen::showLoadingMore() {
    showResultsArea();
    m_resultsView->setLoadingMore(m_isLoadingMore);
    finishResultsUpdate();
}

void SearchScreen::showAppendedPage(const std::vector<db::Phrase>& page) {
    showResultsArea();
    m_resultsView->appendPage(page, m_isLoadingMore);
    finishResultsUpdate();
}

void SearchScreen::finishResultsUpdate() {
    // Passing m_isSearching to SearchResults::setLoading drops the content while a search runs and
    // builds it anew when the flag falls; a call with an unchanged flag returns at once.
    m_resultsView->setLoading(m_isSearching);
    // After the way back to grep results, which stays first.
    m_rowActions->showBulkPanel(*m_bottomRow, m_dictViews->backToGrepButton());
    m_dragSelect->update();
    updateFloatingButtons();
}

void SearchScreen::updateFloatingButtons() {
    // The go-up button is hidden while its animation runs, however far down the page is. The
    // history button shows exactly when the go-up button has any opacity.
    const double opacity = m_scrollWatch->isGoingUp() ? 0.0 : m_infiniteScroll->goUpOpacity();
    m_goUp->setOpacity(opacity);
    m_secondaryHistory->setVisible(opacity > 0);
}

void SearchScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done once, at the first show. The route's factory builds the screen without a parent, so the
    // drawer navigator can only be found once the screen sits in its window. The same-route
    // callback resets the search when the drawer asks for the route that is already shown.
    if (m_didInitDependencies) {
        return;
    }
    m_didInitDependencies = true;
    m_scrollWatch->watch();
    m_drawerNavigator = MivorAppScope::drawerNavigatorOf(this);
    if (m_drawerNavigator != nullptr) {
        m_drawerNavigator->setSameRouteCallback(
            [this] { start(handleSearchScreenActivated(), "Resetting the search failed"); });
    }
}

void SearchScreen::afterNextFrame(std::function<void()> action) {
    // The layout is activated now so the geometry is current. The action then runs from the event
    // loop through a zero-delay timer tied to this, which Qt drops if the screen is destroyed
    // first. Failures are logged, not thrown.
    if (layout() != nullptr) {
        layout()->activate();
    }
    QTimer::singleShot(0, this, [action = std::move(action)] { callGuarded(action, kLogger, "Deferred step failed"); });
}

// --- Start --------------------------------------------------------------------

QCoro::Task<void> SearchScreen::initialize() {
    // The deck choice and the options load are both started before either is awaited, so they run
    // together. A failed options load keeps the defaults without a message. The dictionary order
    // loads on its own without being awaited, and afterStart decides what to search.
    ScreenLifetime screen(this);
    // The deck and the options load at once.
    QCoro::Task<std::optional<DeckSelectorResult>> choosing = m_deckChoice->choose();
    QCoro::Task<Result<db::SearchOptions>> optionsTask = attempt(m_searchController->loadOptions());
    co_await std::move(choosing);
    Result<db::SearchOptions> options = co_await std::move(optionsTask);
    if (!screen.alive()) {
        co_return;
    }
    if (options.ok()) {
        m_options = options.value();
    }
    rebuild();
    updateRegexValidity();
    start(reloadDictionaryOrder(), "Loading the dictionary order failed");
    co_await afterStart();
}

QCoro::Task<void> SearchScreen::afterStart() {
    // SearchStartInput picks the next step from whether a deck is chosen, whether a query was
    // given and whether the field is empty, together with what the user typed or entered during
    // the start.
    const SearchStartInput::Next next =
        m_startInput.finish(m_selectedDeckUuid.has_value(), m_initialQuery.has_value(), normalizedQuery().empty());
    openPendingOptionsDialog();
    switch (next) {
    case SearchStartInput::Next::nothing:
        break;
    case SearchStartInput::Next::initialSearch:
        // A query given on opening is recorded as submitted and searched at once.
        emitImmediateSubmit();
        co_await runSearch();
        break;
    case SearchStartInput::Next::prefill:
        // With a deck chosen and no query, the field is filled from the deck's history.
        co_await prefillFromHistory(*m_selectedDeckUuid);
        break;
    case SearchStartInput::Next::typedSearch:
        // As if typed now: the deck record and the input history wait for
        // it, and its search runs when its debounce ends (at once when it
        // has ended already).
        emitActivityEventForDeckUuid(m_selectedDeckUuid);
        if (!m_form->isDebouncing()) {
            onFormSubmit();
        }
        break;
    case SearchStartInput::Next::enter:
        // An Enter pressed during the start is replayed through the form now.
        m_form->submit();
        break;
    }
}

// First tries the search history's latest entry, which needs both a query and a resolved source to
// be recovered with them. Otherwise it asks the worker for the deck's latest query, preferring
// content to cue, and recovers it without a source. Example: content "" and cue "cat" fill the
// field with "cat"; if both are empty, nothing happens.
QCoro::Task<void> SearchScreen::prefillFromHistory(std::string deckUuid) {
    ScreenLifetime screen(this);
    BackendClientBase* client = MivorAppScope::maybeOf(this);
    // The worker may answer after the user typed (since the screen opened),
    // took a query from the history or chose another deck: what the user
    // did then is not overwritten.
    const QString untouched = m_form->field()->text();
    // untouched and deckUuid live in the coroutine frame, so the lambda's references stay valid
    // across the waits.
    const auto userMovedOn = [this, &untouched, &deckUuid] {
        return m_startInput.edited() || m_form->field()->text() != untouched || m_selectedDeckUuid != deckUuid;
    };
    Result<SearchHistoryLatest> latest = co_await attempt(m_searchHistoryController->lookupLatestForRecovery(deckUuid));
    if (!screen.alive() || userMovedOn()) {
        co_return;
    }
    if (latest.ok() && latest.value().query && latest.value().resolvedSource) {
        putQuery(*latest.value().query);
        co_await tryRecover(deckUuid, normalizedQuery(), latest.value().resolvedSource);
        co_return;
    }
    if (client == nullptr) {
        co_return;
    }
    app::GetLatestSearchQueryRequest request;
    request.deckUuid = deckUuid;
    Result<app::GetLatestSearchQueryResponse> answer = co_await attempt(client->send(std::move(request)));
    if (!screen.alive() || userMovedOn() || !answer.ok() || !answer.value().success) {
        co_return;
    }
    const std::string text = !answer.value().content.empty() ? answer.value().content : answer.value().cue;
    if (text.empty()) {
        co_return;
    }
    putQuery(text);
    co_await tryRecover(deckUuid, normalizedQuery());
}

// --- Query ----------------------------------------------------------------------

void SearchScreen::putQuery(const std::string& text) {
    // The listened query is set before setText, so onQueryChanged sees no change and neither
    // abandons a recovery nor leaves grep. m_puttingQuery keeps the change from counting as an
    // edit. Moving the caret to the end then fires cursorPositionChanged, which also sees no
    // change.
    m_lastListenedNormalizedQuery = core::normalizeSearchQuery(text);
    const QString shown = QString::fromStdString(text);
    m_puttingQuery = true;
    m_form->field()->setText(shown);
    m_puttingQuery = false;
    m_form->field()->setCursorPosition(static_cast<int>(shown.size()));
}

void SearchScreen::onQueryChanged() {
    // The recorder hears every text or caret change, even those that keep the query the same.
    m_recorder->queryEdited();
    updateRegexValidity();
    // A real change of the query leaves grep mode and abandons a recovery.
    const std::string query = normalizedQuery();
    // Only a change of the normalized text counts. A caret move, or an edit that normalizes to the
    // same query, keeps the recovery and grep.
    if (query != m_lastListenedNormalizedQuery) {
        m_lastListenedNormalizedQuery = query;
        abandonRecovery();
        onQueryChangedClearGrep();
    }
    updatePlayButton();
}

void SearchScreen::updatePlayButton() {
    if (m_playButton != nullptr) {
        // The play button gets the deck's source language, or an empty string when it is unknown.
        m_playButton->setSource(QString::fromStdString(normalizedQuery()),
                                QString::fromStdString(m_order->sourceLanguage().value_or(std::string())));
    }
}

void SearchScreen::updateRegexValidity() {
    // Outside regex mode the query is always valid. The pattern is checked as UTF-16, and the form
    // is told only when validity flips; rebuild also pushes it.
    bool invalid = false;
    if (m_options.mode == db::SearchMode::regex) {
        invalid = !core::isValidSearchPattern(QString::fromStdString(normalizedQuery()).toStdU16String());
    }
    if (invalid != m_isRegexInvalid) {
        m_isRegexInvalid = invalid;
        m_form->setQueryInvalid(invalid);
    }
}

// Ignored before the start ends and during a recovery. Without a lookup, the same normalized query
// as the last search runs nothing, so a debounce after a caret move does not search again. With a
// lookup shown, even the same query leaves the lookup and the saved grep view and searches the
// deck. The scroll capture starts first, while the old view is still shown.
void SearchScreen::onFormSubmit() {
    // Before the start has ended the start itself runs what was typed.
    if (!m_startInput.started() || m_recovery->isRecovering()) {
        return;
    }
    const std::string query = normalizedQuery();
    if (query.empty()) {
        return;
    }
    if (!m_dictViews->lookupDictionaryUuid()) {
        if (m_lastSearchedQuery == query) {
            return;
        }
        start(captureAndFlushScroll(), "Saving the scroll position failed");
    } else {
        start(captureAndFlushScroll(), "Saving the scroll position failed");
        m_dictViews->leaveLookup();
        m_dictViews->dropSavedGrepView();
        rebuild();
    }
    start(runSearch(), "Search failed");
}

void SearchScreen::onFormExplicitSubmit() {
    // Before the start ends, Enter is only noted; afterStart replays it through the form.
    if (!m_startInput.started()) {
        m_startInput.noteEnter();
        return;
    }
    // Recorded even without a deck or a query; emitImmediateSubmit itself skips the history in
    // that case.
    emitImmediateSubmit();
    const std::string query = normalizedQuery();
    if (!m_selectedDeckUuid || query.empty()) {
        return;
    }
    // Queued before the lookup below, which therefore sees the write.
    start(captureAndFlushScroll(), "Saving the scroll position failed");
    // Enter tries to recover the query's saved view instead of only searching.
    start(tryRecover(*m_selectedDeckUuid, query), "Search failed");
}

void SearchScreen::emitImmediateSubmit() {
    // The pending deck record is flushed here, while emitActivityEventForDeckUuid only arms it.
    m_recorder->flushDeckRecord();
    InputHistoryController* history = MivorAppScope::inputHistoryControllerOf(this);
    if (!m_selectedDeckUuid || history == nullptr) {
        return;
    }
    history->onImmediateSubmit(searchSubmission(*m_selectedDeckUuid, normalizedQuery(), m_options));
}

void SearchScreen::emitActivityEventForDeckUuid(const std::optional<std::string>& deckUuid) {
    m_recorder->armDeckRecord();
    InputHistoryController* history = MivorAppScope::inputHistoryControllerOf(this);
    if (!deckUuid || history == nullptr) {
        return;
    }
    history->onActivityEvent(searchSubmission(*deckUuid, normalizedQuery(), m_options));
}

// --- Deck change ------------------------------------------------------------------

void SearchScreen::changeDeck(const std::string& deckUuid) {
    // The capture starts before the deck changes, so it saves the old deck's view. The lookup and
    // grep views then go back to the deck, and the dictionary order switches to the new deck.
    start(captureAndFlushScroll(), "Saving the scroll position failed");
    m_selectedDeckUuid = deckUuid;
    m_dictViews->chooseDeck();
    m_dictViews->dropSavedGrepView();
    m_order->setDeck(m_decks, deckUuid);
    // The rows and selection of the deck left behind go at once, whether or
    // not a search follows.
    clearDeckResults();
    rebuild();
    // A failed save is shown only while the screen still exists; the deck stays chosen.
    startGuarded(m_settingsController->saveLastUsedDeckUuid(deckUuid), kLogger, "Saving the deck failed",
                 [screen = ScreenLifetime(this)](const std::string& failure) {
                     if (screen.alive()) {
                         showActionError("Failed to save deck selection: " + failure);
                     }
                 });
    start(reloadDictionaryOrder(), "Loading the dictionary order failed");
    emitActivityEventForDeckUuid(deckUuid);
    // The current query, if any, is recovered or searched in the new deck.
    start(tryRecover(deckUuid, normalizedQuery()), "Search failed");
}

void SearchScreen::clearDeckResults() {
    // Setting both generations to the same new value makes every search and page already in flight
    // stale. Example: a search of generation 4 is waiting when this sets both to 5. Its answer
    // then fails 4 < 5 and is dropped, and a page load of generation 4 fails 4 != 5.
    m_appliedGeneration = ++m_searchGeneration;
    m_results.clear();
    m_totalCount.reset();
    m_page = 0;
    m_isSearching = false;
    m_hasMore = false;
    m_isLoadingMore = false;
    m_resultCardKeys.clear();
    m_stableIdToIndex.clear();
    m_rowActions->clearMarks();
    // Reset so the same query typed again in this deck searches.
    m_lastSearchedQuery.reset();
}

// --- Deck search --------------------------------------------------------------------

QCoro::Task<void> SearchScreen::runSearch() {
    // The query is noted as searched even when the regex is invalid, so onFormSubmit does not
    // retry it until it changes. An invalid regex returns before anything is cleared, so the shown
    // rows stay.
    const std::string query = normalizedQuery();
    if (query.empty() || !m_selectedDeckUuid) {
        co_return;
    }
    m_lastSearchedQuery = query;
    if (m_isRegexInvalid) {
        co_return;
    }
    m_searchController->startNewSearch();
    const std::uint64_t generation = ++m_searchGeneration;
    // The current rows and total are kept aside while the view shows loading, and they come back
    // if the search fails or returns no answer. The generation is raised at once, so any page load
    // of the old rows is dropped when it answers.
    std::vector<db::Phrase> keptRows = m_results;
    const std::optional<std::int64_t> keptTotal = m_totalCount;
    m_isSearching = true;
    m_results.clear();
    m_totalCount.reset();
    m_page = 0;
    m_hasMore = false;
    m_isLoadingMore = false;
    rebuildResults();

    ScreenLifetime screen(this);
    Result<std::optional<SearchPhrasesOutput>> page =
        co_await attempt(m_searchController->searchPhrases(true, *m_selectedDeckUuid, m_options, 0, query));
    // A newer outcome already applied: this one changes nothing.
    if (!screen.alive() || generation < m_appliedGeneration) {
        // Searches can finish out of order. Example: searches 5 and 6 start; 6 answers and sets
        // applied to 6, then 5 answers and is dropped. Had 5 answered first, it would have been
        // shown until 6 replaced it.
        co_return;
    }
    // An empty answer is not an error: there is no message, but the earlier rows and total come
    // back all the same.
    if (!page.ok() || !page.value()) {
        if (!page.ok()) {
            showActionError("Search failed: " + page.error());
        }
        m_results = std::move(keptRows);
        m_totalCount = keptTotal;
        m_isSearching = false;
        rebuildResults();
        co_return;
    }
    m_appliedGeneration = generation;
    m_results = page.value()->phrases;
    m_totalCount = page.value()->totalCount;
    // A full page suggests more rows; exactly 50 rows asks for a next page, which may be empty.
    m_hasMore = m_results.size() >= kPageSize;
    m_isSearching = false;
    m_resultCardKeys.clear();
    // Card keys come from a counter that is never reset, so a new search's cards never reuse a key
    // of earlier ones. There is one key per row, in row order.
    appendCardKeys(m_results.size());
    rebuildStableIdToIndex();
    rebuildResults();
}

// An empty field runs nothing.
QCoro::Task<void> SearchScreen::maybeRunSearch() {
    if (!normalizedQuery().empty()) {
        co_await runSearch();
    }
}

void SearchScreen::maybeLoadNextPage() {
    // Called by the infinite scroll near the bottom. It loads one page at a time, none after a
    // short page, and none while a recovery pages on its own.
    if (m_hasMore && !m_isLoadingMore && !m_recovery->isPaging()) {
        start(loadNextPage(), "Loading more results failed");
    }
}

QCoro::Task<void> SearchScreen::loadNextPage() {
    const std::string query = normalizedQuery();
    if (!m_selectedDeckUuid || query.empty()) {
        co_return;
    }
    // The generation is only read, not raised, so a new search or a deck change raises it and
    // drops this page. The next page index is fixed now, before the wait.
    const std::uint64_t generation = m_searchGeneration;
    const std::int64_t pageIndex = m_page + 1;
    m_isLoadingMore = true;
    showLoadingMore();
    ScreenLifetime screen(this);
    Result<std::optional<SearchPhrasesOutput>> page =
        co_await attempt(m_searchController->searchPhrases(false, *m_selectedDeckUuid, m_options, pageIndex, query));
    // A page of an older search or deck: nothing, not even the flag.
    if (!screen.alive() || generation != m_searchGeneration) {
        co_return;
    }
    if (!page.ok()) {
        showActionError("Failed to load more results: " + page.error());
        m_isLoadingMore = false;
        showLoadingMore();
        co_return;
    }
    // With no answer the footer spinner goes, but m_hasMore stays set, so the next near-bottom
    // load asks for the same page again.
    if (!page.value()) {
        m_isLoadingMore = false;
        showLoadingMore();
        co_return;
    }
    // Only the page's rows are added, to the rows and to their index: a
    // page costs the same at row 5 000 as at row 50.
    const std::vector<db::Phrase>& rows = page.value()->phrases;
    const std::size_t from = m_results.size();
    m_results.insert(m_results.end(), rows.begin(), rows.end());
    m_page = pageIndex;
    m_hasMore = rows.size() >= kPageSize;
    m_isLoadingMore = false;
    appendCardKeys(rows.size());
    // Only the new rows are indexed, starting from the old end.
    indexStableIds(from);
    showAppendedPage(rows);
}

void SearchScreen::appendCardKeys(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        m_resultCardKeys.push_back(m_nextCardKey++);
    }
}

void SearchScreen::rebuildStableIdToIndex() {
    m_stableIdToIndex.clear();
    indexStableIds(0);
}

void SearchScreen::indexStableIds(std::size_t from) {
    for (std::size_t i = from; i < m_results.size(); ++i) {
        // emplace keeps the first index for a uuid seen twice, so a duplicate row maps to its
        // first occurrence.
        m_stableIdToIndex.emplace(m_results[i].phraseUuid, static_cast<int>(i));
    }
}

// --- What the row actions change ------------------------------------------------------

SearchRowActionsHost SearchScreen::rowActionsHost() {
    // The lambdas capture this. m_rowActions is owned by the screen, so they are never called
    // after it. rows and decks return references to the screen's own members.
    SearchRowActionsHost host;
    host.rows = [this]() -> const std::vector<db::Phrase>& { return m_results; };
    host.deckUuid = [this]() -> const std::optional<std::string>& { return m_selectedDeckUuid; };
    host.decks = [this]() -> const std::optional<std::vector<db::Deck>>& { return m_decks; };
    host.replaceRow = [this](const db::Phrase& phrase) { replaceRow(phrase); };
    host.removeRows = [this](const std::set<std::string>& uuids, bool countDown) { removeRows(uuids, countDown); };
    host.changed = [this] { rebuildResults(); };
    host.focusRow = [this](std::size_t index) {
        if (VirtualRowList* list = m_resultsView != nullptr ? m_resultsView->rowList() : nullptr) {
            list->focusRow(index);
        }
    };
    return host;
}

// Only the first row with the uuid is replaced; a phrase no longer shown changes nothing and skips
// the redraw.
void SearchScreen::replaceRow(const db::Phrase& phrase) {
    for (db::Phrase& row : m_results) {
        if (row.phraseUuid == phrase.phraseUuid) {
            row = phrase;
            rebuildResults();
            return;
        }
    }
}

void SearchScreen::removeRows(const std::set<std::string>& uuids, bool countDown) {
    std::erase_if(m_results, [&](const db::Phrase& phrase) { return uuids.contains(phrase.phraseUuid); });
    // An unknown total counts as one before the drop, so it becomes zero; a known 12 becomes 11.
    // It drops once per call, however many rows went.
    if (countDown) {
        m_totalCount = m_totalCount.value_or(1) - 1;
    }
    // The whole index is rebuilt because every row after a removed one moved up.
    rebuildStableIdToIndex();
    rebuildResults();
}

// --- Refresh --------------------------------------------------------------------------

QCoro::Task<void> SearchScreen::refresh() {
    // Without a deck, refresh only chooses one and loads its dictionary order, with no search.
    // With a deck, it first refreshes the dictionaries when the order asks for it, and a deck
    // change meanwhile ends the refresh there. Refresh failures are only logged, and the deck
    // search still runs. m_lastSearchedQuery is reset so that a later submit of the same query
    // searches again.
    ScreenLifetime screen(this);
    if (!m_selectedDeckUuid) {
        QCoro::Task<std::optional<DeckSelectorResult>> choosing = m_deckChoice->choose();
        co_await std::move(choosing);
        if (!screen.alive()) {
            co_return;
        }
        co_await reloadDictionaryOrder();
        co_return;
    }
    if (m_order->needsRefresh()) {
        m_order->setRefreshing(true);
        const std::string deckUuid = *m_selectedDeckUuid;
        Result<app::RefreshAndGetDictionariesResponse> answer =
            co_await attempt(m_dictController->refreshAndGetDictionaries());
        if (!screen.alive()) {
            co_return;
        }
        if (m_selectedDeckUuid != deckUuid) {
            m_order->setRefreshing(false);
            co_return;
        }
        if (!answer.ok()) {
            logSearchWarning("Dict cache refresh failed during screen refresh: " + answer.error());
        } else if (!answer.value().success) {
            logSearchWarning("Dict cache refresh returned success=false: " +
                             answer.value().error.value_or(std::string()));
        } else {
            co_await reloadDictionaryOrder(answer.value().dictionaries.value_or(std::vector<dict::v1::Dictionary>()));
            if (!screen.alive()) {
                co_return;
            }
        }
        m_order->setRefreshing(false);
    }
    m_lastSearchedQuery.reset();
    co_await maybeRunSearch();
}

// --- External sources -------------------------------------------------------------

std::optional<ExternalSourceLanguages> SearchScreen::deckLanguages() const {
    // The deck list is still to come: the languages are not known yet. A
    // list that failed, or a deck without readable languages, has none.
    if (!m_decks && !m_deckChoice->failure()) {
        return std::nullopt;
    }
    // A failed deck list gives empty languages rather than none.
    return ExternalSourceLanguages{m_order->sourceLanguage().value_or(std::string()),
                                   m_order->targetLanguages().value_or(std::vector<std::string>())};
}

QCoro::Task<void> SearchScreen::showExternalSources() {
    // Opens at once, also while the deck list loads: the dialog then waits
    // for the languages (fillExternalSources) instead of listing links
    // built without them.
    auto* dialog = new ExternalSourcesDialog(QString::fromStdString(normalizedQuery()), deckLanguages(),
                                             openInBrowser, window());
    // Kept so that fillExternalSources, called from each rebuild, can give the dialog its
    // languages when they arrive.
    m_externalSourcesDialog = dialog;
    co_await showExternalSourcesDialog(this, dialog);
}

void SearchScreen::fillExternalSources() {
    // Only a dialog still waiting for languages is filled, and only once the languages are known.
    if (m_externalSourcesDialog == nullptr || !m_externalSourcesDialog->waitsForLanguages()) {
        return;
    }
    if (const std::optional<ExternalSourceLanguages> languages = deckLanguages()) {
        m_externalSourcesDialog->setLanguages(*languages);
    }
}

// --- History pop-ups, go up, activation -------------------------------------------

QCoro::Task<void> SearchScreen::showHistoryPopup(bool flushScrollFirst) {
    BackendClientBase* client = MivorAppScope::maybeOf(this);
    // Without a deck or a client there is no history to show.
    if (!m_selectedDeckUuid || client == nullptr) {
        co_return;
    }
    ScreenLifetime screen(this);
    // The bottom-row button saves the scroll position before the popup opens; the form's button
    // does not.
    if (flushScrollFirst) {
        co_await captureAndFlushScroll();
        if (!screen.alive()) {
            co_return;
        }
    }
    const std::string deckUuid = *m_selectedDeckUuid;
    // Named first: g++ 12 destroys a capturing lambda written inside the
    // awaited expression twice.
    HistoryItemsLoader loader = [client, deckUuid] { return fetchHistoryItems(client, deckUuid); };
    // The choice is applied only while the screen still exists.
    HistoryAction onChosen = [screen, this](const QString& text) {
        if (screen.alive()) {
            onSearchHistoryItemSelected(text);
        }
    };
    co_await showInputHistoryPopup(this, CurrentChallenge::forDeck(deckUuid, *m_clock), std::move(loader),
                                   std::move(onChosen));
}

void SearchScreen::onSearchHistoryItemSelected(const QString& text) {
    // The position of the view being left is saved under its own query
    // before the chosen text replaces it.
    submitQuery(text.toStdString());
    // The caret is moved to the end after the next frame rather than now, once the focus change
    // and the layout have run.
    m_form->field()->setFocus(Qt::OtherFocusReason);
    afterNextFrame([this] { m_form->field()->setCursorPosition(static_cast<int>(m_form->field()->text().size())); });
}

void SearchScreen::submitQuery(const std::string& text) {
    start(captureAndFlushScroll(), "Saving the scroll position failed");
    // The deck record is cancelled and marked done around the immediate submit, so the flush
    // inside emitImmediateSubmit runs with the record done. The mark is lifted right after. The
    // capture started above still saves the old query's view.
    putQuery(text);
    m_recorder->cancelDeckRecord();
    m_recorder->setDeckRecordDone(true);
    emitImmediateSubmit();
    m_recorder->setDeckRecordDone(false);
    // Without a deck, the dictionary views go back to the deck and nothing searches.
    if (!m_selectedDeckUuid) {
        m_dictViews->chooseDeck();
        rebuild();
        return;
    }
    start(tryRecover(*m_selectedDeckUuid, normalizedQuery()), "Search failed");
}

void SearchScreen::onGoUpButtonPressed() {
    // self and screen are the coroutine's parameters, not captures. A coroutine lambda's captures
    // live in the lambda object, a temporary that is gone at the first suspension, while
    // parameters are copied into the coroutine frame.
    start(
        [](SearchScreen* self, ScreenLifetime screen) -> QCoro::Task<void> {
            co_await self->captureAndFlushScroll();
            if (!screen.alive()) {
                co_return;
            }
            // The next flush is skipped only when a deck and a query exist.
            self->m_scrollWatch->skipNextFlush(self->m_selectedDeckUuid && !self->normalizedQuery().empty());
            self->m_scrollWatch->setGoingUp();
            self->updateFloatingButtons();
            // The flag stays until the user scrolls: the top is not a
            // position to capture.
            co_await self->m_infiniteScroll->goUp();
            if (screen.alive()) {
                self->updateFloatingButtons();
            }
        }(this, ScreenLifetime(this)),
        "Going up failed");
}

QCoro::Task<void> SearchScreen::handleSearchScreenActivated() {
    // Runs when the drawer asks for the route that is already shown. The scroll position and any
    // pending input-history submission are saved first, and the page scrolls to the top if it is
    // not there already. Then the query, results, grep and lookup state are cleared, and the field
    // gets the focus.
    ScreenLifetime screen(this);
    co_await captureAndFlushScroll();
    if (!screen.alive()) {
        co_return;
    }
    if (InputHistoryController* history = MivorAppScope::inputHistoryControllerOf(this)) {
        co_await history->flushPendingSubmission();
        if (!screen.alive()) {
            co_return;
        }
    }
    // Already at the top there is nothing to animate.
    if (m_infiniteScroll->scrollBar() != nullptr && m_infiniteScroll->scrollBar()->value() > 0) {
        m_scrollWatch->setGoingUp();
        co_await m_infiniteScroll->goUp();
        if (!screen.alive()) {
            co_return;
        }
    }
    // putQuery rather than setText, so the emptied field counts as neither an edit nor a query
    // change; the listeners do nothing and the resets below do the work.
    putQuery(std::string());
    clearDeckResults();
    // An empty query is never an invalid pattern; the form learns this through rebuild.
    m_isRegexInvalid = false;
    m_dictViews->chooseDeck();
    m_dictViews->dropSavedGrepView();
    m_dictViews->clearLookupAnswer();
    m_dictViews->forgetArticle();
    m_recorder->setDeckRecordDone(false);
    rebuild();
    m_form->field()->setFocus(Qt::OtherFocusReason);
}

}  // namespace mivor::ui
