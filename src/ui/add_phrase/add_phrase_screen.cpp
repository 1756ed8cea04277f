// The add-phrase screen's state and flow. Each action is a coroutine started
// without being waited for; it awaits the controllers through attempt() and
// after each wait checks that the screen still exists (and, for loads, that
// it is still the latest load). Nothing escapes to the event loop.

#include "ui/add_phrase/add_phrase_screen.h"

#include "application/workers/dto/history_dto.h"
#include "core/white_space.h"
#include "ui/add_phrase/add_phrase_bulk_dialog.h"
#include "ui/add_phrase/add_phrase_drafts.h"
#include "ui/add_phrase/add_phrase_list.h"
#include "ui/add_phrase/add_phrase_texts.h"
#include "ui/add_phrase/waiting_adds.h"
#include "ui/common/bulk_actions_panel.h"
#include "ui/common/current_challenge.h"
#include "ui/common/go_up_button.h"
#include "ui/common/guarded_start.h"
#include "ui/common/infinite_scroll_controller.h"
#include "ui/common/local_history.h"
#include "ui/common/phrase_clipboard_format.h"
#include "ui/common/primary_clipboard.h"
#include "ui/common/selection_focus.h"
#include "ui/common/virtual_row_list.h"
#include "ui/controllers/add_phrase_controller.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/repeat_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_choice.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/decks_common/deck_load_failure_view.h"
#include "ui/decks_common/deck_selector.h"
#include "ui/decks_common/move_phrases_deck_dialog.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/bar_focus.h"
#include "ui/foundation/confirm_delete.h"
#include "ui/foundation/dialog_route.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/opener_button.h"
#include "ui/input_history/history_item_sender.h"
#include "ui/input_history/input_history_controller.h"
#include "ui/input_history/input_history_popup.h"
#include "ui/shell/screen_shell.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace mivor::ui {
namespace {

namespace texts = add_phrase_texts;

// Logger name given to every callGuarded and startGuarded call in this file, so failures caught
// there are reported under one name.
constexpr const char* kAddPhraseScreenLogger = "main";

using texts::text;

// Loader for the input-history pop-up of one deck. The deck's uuid is taken by value, so it lives
// in the coroutine frame across the wait; the client pointer must stay valid until the response
// arrives.
QCoro::Task<std::vector<app::DisplayHistoryItem>> fetchAddHistoryItems(BackendClientBase* client,
                                                                       std::string deckUuid) {
    app::FetchLocalHistoryItemsRequest request;
    request.deckUuid = std::move(deckUuid);
    // The pop-up shows what came, whatever the success flag says.
    auto response = co_await client->send(std::move(request));
    co_return std::move(response.items);
}

// What a move remembers for the message after its dialog closed.
struct AddMoveOutcome {
    // Filled by moveInto while the dialog runs and read by bulkMoveTask once the dialog's result
    // is known; movedCount stays 0 until a bulkMove answer has come.
    std::string targetName;
    std::int64_t movedCount = 0;
};

// The target's name is stored before the wait, so the message has it even if the move's answer
// comes late. The outcome is a shared_ptr shared by the dialog's callback and bulkMoveTask, so
// either may end first.
QCoro::Task<void> moveInto(PhrasesController* phrases, std::vector<std::string> uuids, std::string target,
                           std::string targetName, std::shared_ptr<AddMoveOutcome> outcome) {
    outcome->targetName = std::move(targetName);
    outcome->movedCount = co_await phrases->bulkMove(std::move(uuids), std::move(target));
}

// One checkable, text-only half of the filter row. Only one segment can be checked at a time
// because buildWidgets puts both in an exclusive QButtonGroup; this helper does not do that
// itself.
QToolButton* segment(const char* label, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text(label));
    button->setCheckable(true);
    button->setAutoRaise(false);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

}  // namespace

AddPhraseScreen::AddPhraseScreen(AddPhraseScreenDependencies dependencies, QWidget* parent)
    : QWidget(parent),
      RouteSubscriberMixin(this, dependencies.routeObserver),
      m_decksController(dependencies.decksController),
      m_phrasesController(dependencies.phrasesController),
      m_settingsController(dependencies.settingsController),
      m_addPhraseController(dependencies.addPhraseController),
      m_repeatController(dependencies.repeatController),
      m_onOpenPhrase(std::move(dependencies.onOpenPhrase)),
      m_onNavigateToSearch(std::move(dependencies.onNavigateToSearch)),
      m_inputHistory(dependencies.inputHistoryController),
      m_clock(dependencies.clock != nullptr ? dependencies.clock : &core::systemClock()),
      m_timers(dependencies.timers) {
    setObjectName(QStringLiteral("addPhraseScreen"));
    // Back undoes the selection (the panel's entry) before leaving the page.
    new LocalHistory(this);
    // Must run before the DeckChoice is made: the DeckChoice is given m_deckDropdown and a
    // callback into updateDeckControls, and both need the widgets to exist.
    buildWidgets();
    m_deckChoice = std::make_unique<DeckChoice>(
        *m_decksController, *m_settingsController,
        DeckChoice::Screen{this, &m_decks, &m_selectedDeckUuid, m_deckDropdown, [this] { updateDeckControls(); }, {}},
        std::move(dependencies.databasePath));

    // The drafts come back before anyone listens, so they record nothing.
    const AddPhraseDrafts& drafts = AddPhraseDrafts::instance();
    m_form->contentField()->setText(drafts.content);
    m_form->cueField()->setText(drafts.cue);
    // Every edit of either field goes through onFieldChanged, which rewrites both drafts and, with
    // a deck, the pending history entry; the destructor removes these connections first.
    connect(m_form->contentField(), &QLineEdit::textChanged, this, [this] { onFieldChanged(); });
    connect(m_form->cueField(), &QLineEdit::textChanged, this, [this] { onFieldChanged(); });
    WaitingAdds& waitingAdds = WaitingAdds::instance();
    connect(&waitingAdds, &WaitingAdds::changed, this, [this] { updateWaitingLine(); });
    // Each screen hears every failure; the screen pointer sent with it picks the one that reports
    // it, so a failure never shows twice.
    connect(&waitingAdds, &WaitingAdds::addFailed, this, [this](const QObject* screen, const std::string& text) {
        if (screen == this) {
            showActionError(text);
        }
    });
    // Sent to every screen when any add is stored. callGuarded keeps a failure inside phraseStored
    // from escaping into the signal; capturing deckUuid by reference holds because the lambda runs
    // before the slot returns.
    connect(&waitingAdds, &WaitingAdds::phraseStored, this, [this](const std::string& deckUuid) {
        callGuarded([this, &deckUuid] { phraseStored(deckUuid); }, kAddPhraseScreenLogger,
                    "Showing the added phrase failed");
    });

    updateDeckControls();
    updateWaitingLine();
    // The widgets already show the state before any answer arrives; initialize then chooses the
    // deck, loads the stored filter and makes the first load.
    start(initialize(), "Starting the add screen failed");
}

AddPhraseScreen::~AddPhraseScreen() {
    // Cutting the fields' connections first means nothing they emit while the widget tree is torn
    // down reaches onFieldChanged and rewrites the drafts.
    disconnect(m_form->contentField(), nullptr, this, nullptr);
    disconnect(m_form->cueField(), nullptr, this, nullptr);
    // A destructor cannot wait, so the flush is started guarded and not awaited: what was being
    // typed still reaches the history.
    startGuarded(m_inputHistory->flushPendingSubmission(), kAddPhraseScreenLogger, "History flush failed");
    // The controller's callbacks capture this; disposing of it here stops them from loading a page
    // or moving the go-up button on a screen being destroyed.
    m_infiniteScroll->dispose();
}

void AddPhraseScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once, when the screen first appears, so that typing at once enters a
    // phrase. Not earlier: a focus given while the page is built is lost when
    // it joins the window, and the page it replaces (or the drawer) hands the
    // focus on, as it hides, to the next widget in the chain that takes it
    // (the deck dropdown or a button before the field).
    if (m_autofocusContent) {
        // Cleared first: later shows, such as a return from a page above, leave the focus where
        // the user had it.
        m_autofocusContent = false;
        m_form->contentField()->setFocus(Qt::OtherFocusReason);
    }
}

void AddPhraseScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden by the program, not by the window system (a minimised window):
    // the page was left or covered by another page. An add kept for the
    // decks would otherwise happen out of sight; its text stays in the
    // drafts.
    if (!event->spontaneous()) {
        // setAddKept(false) also updates the waiting line, so the form stops saying it waits for
        // the decks.
        setAddKept(false);
    }
}

void AddPhraseScreen::start(QCoro::Task<void> task, const char* what) {
    // Single entry for fire-and-forget actions; `what` labels the failure that startScreenAction
    // reports.
    startScreenAction(std::move(task), what);
}

// --- Widgets -------------------------------------------------------------------

void AddPhraseScreen::buildWidgets() {
    // Made first, because the go-up button and the shell options use it. A scroll near the bottom
    // calls maybeLoadNextPage and any scroll calls updateGoUp.
    m_infiniteScroll = new InfiniteScrollController([this] { maybeLoadNextPage(); }, [this] { updateGoUp(); }, this);

    auto* deckRow = new QWidget;
    deckRow->setObjectName(QStringLiteral("addPhraseDeckRow"));
    auto* deckLayout = new QHBoxLayout(deckRow);
    deckLayout->setContentsMargins(0, 0, 0, 0);
    deckLayout->addStretch(2);
    // The validator returns a message only when decks exist and none is chosen. Example: decks A
    // and B, value absent, gives the "choose a deck" text; no decks, or a deck chosen, gives none.
    m_deckDropdown = new DeckDropdown(
        m_decks, m_selectedDeckUuid, [this](const std::string& deckUuid) { changeDeck(deckUuid); },
        [this](const std::optional<std::string>& value) -> std::optional<QString> {
            // Without decks the dropdown is no form field.
            if (!m_decks || m_decks->empty() || value) {
                return std::nullopt;
            }
            return text(texts::kChooseDeck);
        },
        deckRow);
    m_deckDropdown->setObjectName(QStringLiteral("deckDropdown"));
    deckLayout->addWidget(m_deckDropdown, 1, Qt::AlignRight | Qt::AlignVCenter);

    // Its retry runs the same refresh as the shell's refresh, so either way of retrying reloads
    // the decks or the phrases.
    m_deckFailureView = new DeckLoadFailureView([this] { start(refresh(), "Refreshing failed"); });
    m_deckFailureView->setFocusHeir(*m_deckDropdown);

    AddPhraseFormActions formActions;
    formActions.onAdd = [this] { addPhrase(); };
    formActions.onAddMany = [this] { openBulkAddDialog(); };
    formActions.onContentHistory = [this] { openHistory(AddPhraseForm::Field::content); };
    formActions.onCueHistory = [this] { openHistory(AddPhraseForm::Field::cue); };
    formActions.onSearch = [this](QWidget*, const QString& query) { navigateToSearch(query); };
    m_form = new AddPhraseForm(std::move(formActions));
    // The form's validation also runs the dropdown's check, so an Add without a deck shows the
    // dropdown's message together with the fields' messages.
    m_form->validation().addCheck([this] { return m_deckDropdown->validate(); });

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);

    auto* filterRow = new QWidget;
    filterRow->setObjectName(QStringLiteral("addPhraseFilter"));
    filterRow->setToolTip(text(texts::kFilterTooltip));
    auto* filterLayout = new QHBoxLayout(filterRow);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    filterLayout->setSpacing(0);
    m_filterUnanswered = segment(texts::kUnanswered, QStringLiteral("filter_unanswered"), filterRow);
    m_filterAll = segment(texts::kAll, QStringLiteral("filter_all"), filterRow);
    auto* group = new QButtonGroup(filterRow);
    group->setExclusive(true);
    group->addButton(m_filterUnanswered);
    group->addButton(m_filterAll);
    // A click on the segment already checked still calls setFilter, which then only re-syncs both
    // buttons with m_options.
    connect(m_filterUnanswered, &QToolButton::clicked, this, [this] { setFilter(true); });
    connect(m_filterAll, &QToolButton::clicked, this, [this] { setFilter(false); });
    filterLayout->addWidget(m_filterUnanswered);
    filterLayout->addWidget(m_filterAll);
    filterLayout->addStretch(1);

    // Filled completely before the list is made, since the list keeps it as a pointer to const.
    // Each callback captures this and turns a card's request into a screen action.
    m_listActions = std::make_shared<AddPhraseListActions>();
    m_listActions->clock = m_clock;
    m_listActions->onTap = [this](const db::Phrase& phrase) { tapPhrase(phrase); };
    // The card asks for confirmation first, so here the deletion starts at once.
    m_listActions->onDelete = [this](const db::Phrase& phrase) { start(deletePhrase(phrase), "Deleting failed"); };
    m_listActions->onSkip = [this](const db::Phrase& phrase, double hours) {
        start(skipPhrase(phrase, hours), "Skipping failed");
    };
    m_listActions->onUnskip = [this](const db::Phrase& phrase) { start(unskipPhrase(phrase), "Unskipping failed"); };
    m_listActions->onQuickViewToggle = [this](const db::Phrase& phrase) { toggleQuickView(phrase); };
    m_listActions->onSelect = [this](const db::Phrase& phrase) { selectPhrase(phrase); };
    m_listActions->onIForgot = [this](const db::Phrase& phrase) { start(iForgot(phrase), "I forgot failed"); };
    m_listActions->onSearch = [this](QWidget*, const QString& query) { navigateToSearch(query); };

    m_listHost = new QWidget;
    m_listHost->setObjectName(QStringLiteral("addPhraseListHost"));
    auto* hostLayout = new QVBoxLayout(m_listHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new AddPhraseList(m_listActions, m_listHost);
    hostLayout->addWidget(m_list);
    // The strip is a sibling laid over the list inside the host; it stays hidden until
    // selectionChanged shows it for a non-empty selection.
    m_dragStrip = buildDragSelectOverlay(m_listHost);
    m_dragStrip->setObjectName(QStringLiteral("drag_select_overlay"));
    m_dragStrip->hide();

    auto* endSpace = new QWidget;
    endSpace->setFixedHeight(64);

    m_overlay = new QWidget;
    m_overlay->setObjectName(QStringLiteral("addPhraseOverlay"));
    auto* overlayColumn = new QVBoxLayout(m_overlay);
    overlayColumn->setContentsMargins(16, 0, 16, 16);
    overlayColumn->addStretch(1);
    auto* overlayRow = new QHBoxLayout;
    overlayRow->setSpacing(5);
    m_overlayRow = overlayRow;
    // Going up runs as a screen action, so its failure is reported like any other.
    m_goUp = new GoUpButton([this] { start(m_infiniteScroll->goUp(), "Going up failed"); }, m_overlay);
    // Alone the button keeps to the right; the panel, when shown, fills the
    // width before it.
    overlayRow->addWidget(m_goUp, 0, Qt::AlignRight | Qt::AlignBottom);
    overlayColumn->addLayout(overlayRow);

    ScreenShellOptions options;
    options.title = text(texts::kTitle);
    options.helpText = text(texts::kHelpText);
    // This order is the page's order from top to bottom, ending in a fixed 64-pixel blank under
    // the list.
    options.children = {deckRow, m_deckFailureView, m_form, divider, filterRow, m_listHost, endSpace};
    options.infiniteScrollController = m_infiniteScroll;
    options.overlay = m_overlay;
    // Returns the task rather than starting it, so the shell decides how a refresh is run and
    // awaited.
    options.onRefresh = [this] { return refresh(); };
    m_shell = new ScreenShell(std::move(options), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_shell);
    // Gives the button its opacity for the first scroll position before any scroll happens.
    updateGoUp();
}

QAbstractButton* AddPhraseScreen::filterButton(bool unansweredOnly) const {
    return unansweredOnly ? m_filterUnanswered : m_filterAll;
}

void AddPhraseScreen::updateDeckControls() {
    // Re-syncs every control that depends on decks, filter or deck failure from the screen's
    // state. The history buttons work only with a deck chosen, and the list's spinner and failure
    // text follow at the end.
    m_deckDropdown->setSelectedUuid(m_selectedDeckUuid);
    const std::optional<DeckLoadFailure> deckFailure = m_deckChoice->failure();
    m_deckDropdown->setLoadFailed(deckFailure.has_value());
    m_deckFailureView->setFailure(deckFailure);
    m_form->setHistoryEnabled(m_selectedDeckUuid.has_value());
    m_filterUnanswered->setChecked(m_options.unansweredOnly);
    m_filterAll->setChecked(!m_options.unansweredOnly);
    updateListState();
}

bool AddPhraseScreen::waitingForDecks() const {
    // True only between start and the first answer of the deck choice: once decks or a failure are
    // known, nothing waits any more.
    return !m_decks && !m_deckChoice->failure();
}

void AddPhraseScreen::updateListState() {
    const bool deckFailed = !m_decks && m_deckChoice->failure();
    // A deck chosen whose first load has not started (the filter it uses
    // has not answered) is as unread as one still being chosen.
    const bool spinning =
        m_isLoading || waitingForDecks() || (m_firstLoadPending && m_selectedDeckUuid && !deckFailed);
    // Example: at start with no decks known, waitingForDecks spins the list; once a deck is chosen
    // but options have not answered, m_firstLoadPending keeps it spinning; with no deck,
    // initialize clears the flag and the list shows its empty text.
    m_list->setLoading(spinning);
    if (deckFailed) {
        // The failure view above says why; the list claims nothing.
        m_list->setLoadFailure(QString());
    } else if (m_loadFailure) {
        // The text of the last failed full load; the next full load clears it.
        m_list->setLoadFailure(QString::fromStdString(*m_loadFailure));
    } else {
        // Absent lets the list choose between its rows and its empty text.
        m_list->setLoadFailure(std::nullopt);
    }
}

void AddPhraseScreen::setAddKept(bool kept) {
    m_addKept = kept;
    updateWaitingLine();
}

void AddPhraseScreen::updateWaitingLine() {
    using Waiting = AddPhraseForm::Waiting;
    // A kept add outranks adds waiting in the worker: the line says the press waits for the decks
    // before it says the worker is busy.
    m_form->setWaiting(m_addKept                              ? Waiting::decks
                       : WaitingAdds::instance().anyWaiting() ? Waiting::worker
                                                              : Waiting::nothing);
}

void AddPhraseScreen::runKeptAdd() {
    // Runs after each deck choice; it acts only on a kept press, and only once decks are loaded or
    // have failed.
    if (!m_addKept || waitingForDecks()) {
        return;
    }
    // The flag is cleared before the add starts, so a second deck choice finishing meanwhile
    // cannot start the same add twice.
    setAddKept(false);
    // With the fields as they are now; without a deck it stops as any add.
    start(addPhraseTask(), "Adding the phrase failed");
}

void AddPhraseScreen::updateGoUp() {
    // Only the button follows a scroll; the list stays as it is.
    m_goUp->setOpacity(m_infiniteScroll->goUpOpacity());
}

// --- Deck, filter and loads ---------------------------------------------------------

QCoro::Task<void> AddPhraseScreen::initialize() {
    const ScreenLifetime screen(this);
    // Both start at once; the first load then uses the stored filter.
    auto selecting = selectDeck(false);
    auto loading = loadOptions();
    co_await selecting;
    co_await loading;
    if (!screen.alive()) {
        co_return;
    }
    if (m_selectedDeckUuid) {
        // loadPhrases clears m_firstLoadPending itself, as soon as it starts.
        auto phrases = loadPhrases(*m_selectedDeckUuid);
        co_await phrases;
        co_return;
    }
    // No deck chosen: there is no first load to wait for, so the spinner stops and the list shows
    // its empty text.
    m_firstLoadPending = false;
    updateListState();
}

// loadPhrases is true for refresh and for a return from a page above; initialize passes false
// because it makes its own first load afterwards.
QCoro::Task<void> AddPhraseScreen::selectDeck(bool loadPhrases) {
    const ScreenLifetime screen(this);
    auto choosing = m_deckChoice->choose();
    const std::optional<DeckSelectorResult> result = co_await choosing;
    if (!screen.alive()) {
        co_return;
    }
    // Runs whether or not a deck came: without a deck addPhraseTask stops after validation, as any
    // add does.
    runKeptAdd();
    // Reloads only when the choice changed the deck; an unchanged deck keeps its list as it is.
    if (result && result->changed && loadPhrases && result->selectedUuid) {
        auto loading = this->loadPhrases(*result->selectedUuid);
        co_await loading;
    }
}

QCoro::Task<void> AddPhraseScreen::loadOptions() {
    const ScreenLifetime screen(this);
    auto loading = attempt(m_addPhraseController->loadOptions());
    const Result<db::AddedPhrasesOptions> options = co_await loading;
    // A failure keeps the filter as it is, silently.
    if (!screen.alive() || !options || m_filterChosen) {
        co_return;
    }
    m_options = options.value();
    updateDeckControls();
}

QCoro::Task<void> AddPhraseScreen::loadPhrases(std::string deckUuid) {
    // Taking a ticket makes every earlier full load stale, and also the next-page loads that watch
    // for a full load.
    const Newest::Ticket newest = m_fullLoads.take();
    m_isLoading = true;
    m_firstLoadPending = false;
    m_loadFailure.reset();
    m_phrases.clear();
    m_totalCount.reset();
    m_page = 0;
    m_hasMore = false;
    m_isLoadingMore = false;
    // The reset comes before the request, so while it runs the list shows only the spinner;
    // selection mode is off until the rows come back.
    m_list->resetRows({}, m_quickViewUuids, false, m_selectedUuids);
    m_list->setTotal(std::nullopt);
    m_list->setLoadingMore(false);
    updateListState();

    auto loading = attempt(m_addPhraseController->listPhrases(deckUuid, 0, m_options.unansweredOnly, true));
    Result<ListByDeckOutput> page = co_await loading;
    // A load that another one overtook changes nothing and shows nothing.
    if (!newest()) {
        co_return;
    }
    m_isLoading = false;
    if (!page) {
        // Kept so the list shows it in place of rows, and also shown as a message.
        m_loadFailure = texts::kLoadPhrasesFailed + page.error();
        showActionError(*m_loadFailure);
        updateListState();
        co_return;
    }
    m_phrases = std::move(page.value().phrases);
    m_totalCount = page.value().totalCount;
    // A full page means more may follow. A deck whose count is an exact multiple of the page size
    // costs one extra request, which returns fewer rows and sets m_hasMore to false.
    m_hasMore = m_phrases.size() >= static_cast<std::size_t>(AddPhraseController::kPageSize);
    // Selection mode follows the screen's selection, so uuids still selected keep their check
    // marks in the reloaded rows.
    m_list->resetRows(m_phrases, m_quickViewUuids, !m_selectedUuids.empty(), m_selectedUuids);
    m_list->setTotal(m_totalCount);
    updateListState();
}

void AddPhraseScreen::maybeLoadNextPage() {
    // One next-page load at a time; a full load clears m_isLoadingMore, and a next-page load it
    // overtook stops without touching it.
    if (m_hasMore && !m_isLoadingMore) {
        start(loadNextPage(), "Loading more phrases failed");
    }
}

QCoro::Task<void> AddPhraseScreen::loadNextPage() {
    if (!m_selectedDeckUuid) {
        co_return;
    }
    // Watching, unlike taking, overtakes no load; the ticket goes stale only when a full load
    // takes one meanwhile.
    const Newest::Ticket noFullLoad = m_fullLoads.watch();
    m_isLoadingMore = true;
    m_list->setLoadingMore(true);
    // m_page moves only when a page arrives, so after a failure the next try asks for the same
    // page number.
    const std::int64_t next = m_page + 1;
    auto loading =
        attempt(m_addPhraseController->listPhrases(*m_selectedDeckUuid, next, m_options.unansweredOnly, false));
    Result<ListByDeckOutput> page = co_await loading;
    // A full load started meanwhile owns the list now.
    if (!noFullLoad()) {
        co_return;
    }
    m_isLoadingMore = false;
    m_list->setLoadingMore(false);
    if (!page) {
        // More may still exist: the next scroll near the bottom tries again.
        showActionError(texts::kLoadMoreFailed + page.error());
        co_return;
    }
    std::vector<db::Phrase>& rows = page.value().phrases;
    m_page = next;
    m_hasMore = rows.size() >= static_cast<std::size_t>(AddPhraseController::kPageSize);
    // The list gets the rows before they are moved into m_phrases, since the move leaves them in
    // an unspecified state; both end up with the same rows in the same order.
    m_list->appendRows(rows, m_quickViewUuids, !m_selectedUuids.empty(), m_selectedUuids);
    m_phrases.insert(m_phrases.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

void AddPhraseScreen::changeDeck(const std::string& deckUuid) {
    if (m_selectedDeckUuid == deckUuid) {
        return;
    }
    m_selectedDeckUuid = deckUuid;
    // Selected uuids belong to the old deck's rows, so the selection ends with the deck.
    m_selectedUuids.clear();
    selectionChanged();
    updateDeckControls();
    // Saved without waiting: the load below does not depend on it.
    startSavingLastUsedDeck(*m_settingsController, deckUuid);
    start(loadPhrases(deckUuid), "Loading phrases failed");
}

void AddPhraseScreen::setFilter(bool unansweredOnly) {
    // Same filter: nothing loads, but the buttons are set again to match m_options.
    if (m_options.unansweredOnly == unansweredOnly) {
        updateDeckControls();
        return;
    }
    // Set before any save or load, so stored options that arrive late cannot undo the click.
    m_options = m_options.copyWith(unansweredOnly);
    m_filterChosen = true;
    updateDeckControls();
    // Saving and reloading run side by side; the reload does not wait for the save, and a failed
    // save only shows a message.
    start(saveOptions(m_options), "Saving the filter failed");
    if (m_selectedDeckUuid) {
        start(loadPhrases(*m_selectedDeckUuid), "Loading phrases failed");
    }
}

QCoro::Task<void> AddPhraseScreen::saveOptions(db::AddedPhrasesOptions options) {
    const ScreenLifetime screen(this);
    auto saving = attempt(m_addPhraseController->saveOptions(options));
    const Result<void> saved = co_await saving;
    if (screen.alive() && !saved) {
        showActionError(texts::kSaveFilterFailed + saved.error());
    }
}

QCoro::Task<void> AddPhraseScreen::refresh() {
    // Without a deck a refresh chooses one again, and loads its phrases if the choice changed.
    if (!m_selectedDeckUuid) {
        auto selecting = selectDeck(true);
        co_await selecting;
        co_return;
    }
    auto loading = loadPhrases(*m_selectedDeckUuid);
    co_await loading;
}

void AddPhraseScreen::didPushNext() {
    // Another page now covers this one: the pending history entry is written now rather than left
    // waiting.
    startGuarded(m_inputHistory->flushPendingSubmission(), kAddPhraseScreenLogger, "History flush failed");
}

void AddPhraseScreen::didPopNext() {
    // Back on this page the deck choice runs again; the list reloads only if the chosen deck
    // changed.
    start(selectDeck(true), "Choosing the deck failed");
}

// --- Form ------------------------------------------------------------------------

std::string AddPhraseScreen::normaliseField(const QString& text) {
    // The same normalisation feeds the stored phrase and the history entries, so both hold equal
    // texts for equal typing.
    return core::normalizeSearchQuery(text.toStdString());
}

void AddPhraseScreen::onFieldChanged() {
    // The drafts follow every edit, with or without a deck; only the pending history entry needs a
    // deck.
    AddPhraseDrafts& drafts = AddPhraseDrafts::instance();
    drafts.content = m_form->contentField()->text();
    drafts.cue = m_form->cueField()->text();
    if (!m_selectedDeckUuid) {
        return;
    }
    m_inputHistory->onActivityEvent(PendingHistorySubmission{m_selectedDeckUuid,
                                                             input_history::v1::HISTORY_TYPE_PENDING_ADDED,
                                                             normaliseField(drafts.content),
                                                             normaliseField(drafts.cue)});
}

void AddPhraseScreen::addPhrase() {
    // Example: Add pressed while the decks are still loading: valid fields keep the press for
    // runKeptAdd; decks loaded but none chosen goes on to addPhraseTask, whose validation shows
    // the dropdown's message.
    if (!m_selectedDeckUuid && waitingForDecks()) {
        // The fields' messages show at once; a valid press waits for the
        // deck and runs once, however often it comes meanwhile.
        if (m_form->validate()) {
            setAddKept(true);
        }
        return;
    }
    start(addPhraseTask(), "Adding the phrase failed");
}

QCoro::Task<void> AddPhraseScreen::addPhraseTask() {
    // validate shows the messages; with no deck the dropdown's check has already said why, so the
    // task just stops.
    if (!m_form->validate() || !m_selectedDeckUuid) {
        co_return;
    }
    const ScreenLifetime screen(this);
    const QString typedContent = m_form->contentField()->text();
    const QString typedCue = m_form->cueField()->text();
    const NewPhrase phrase{*m_selectedDeckUuid, normaliseField(typedContent), normaliseField(typedCue)};
    // A busy worker may take many seconds: a press of the same phrase
    // meanwhile (again, a double click, Enter after the click) joins the add
    // that waits rather than storing the phrase twice.
    std::optional<WaitingAdds::Ticket> waiting =
        WaitingAdds::instance().press(this, phrase, typedContent, typedCue);
    // Absent: the press joined an add already waiting, which will store the phrase once.
    if (!waiting) {
        co_return;
    }
    auto creating = attempt(m_phrasesController->create(phrase.content, phrase.cue, phrase.deckUuid));
    const Result<db::Phrase> created = co_await creating;
    if (!created) {
        // Said by this screen if it is still there, else by one whose press
        // joined the add (addFailed).
        waiting->failed(texts::kAddFailed + created.error());
        co_return;
    }
    if (screen.alive()) {
        // The typed text's pending entry is dropped and the stored add is recorded at once in its
        // place, only while the screen exists.
        m_inputHistory->cancelPendingSubmission();
        m_inputHistory->onImmediateSubmit(PendingHistorySubmission{
            phrase.deckUuid, input_history::v1::HISTORY_TYPE_ADDED, phrase.content, phrase.cue});
    }
    // Empties what still holds the added texts, here or in a screen opened
    // since, and reloads the deck's list there (phraseStored).
    waiting->stored();
    if (!screen.alive()) {
        co_return;
    }
    // A message from an Add pressed on empty fields while this one was on
    // its way would stand under the fields this add has just emptied.
    m_form->validation().clearErrors();
    // Both fields emptied by the add: the content field gets the keyboard for the next phrase.
    if (m_form->contentField()->text().isEmpty() && m_form->cueField()->text().isEmpty()) {
        m_form->contentField()->setFocus(Qt::OtherFocusReason);
    } else {
        // Text typed meanwhile stays, and so do the focus where it is typed
        // and its pending history entry, which the add's entry replaced.
        onFieldChanged();
    }
}

void AddPhraseScreen::phraseStored(const std::string& deckUuid) {
    // The fields write both drafts on every change, so they differ only
    // where the stored add has just emptied a draft. Both are read before
    // either field changes.
    const QString content = AddPhraseDrafts::instance().content;
    const QString cue = AddPhraseDrafts::instance().cue;
    // Set only where it differs, so an untouched field keeps its caret and selection and no change
    // is emitted for it.
    if (m_form->contentField()->text() != content) {
        m_form->contentField()->setText(content);
    }
    if (m_form->cueField()->text() != cue) {
        m_form->cueField()->setText(cue);
    }
    // Another deck chosen meanwhile keeps its own list.
    if (m_selectedDeckUuid == deckUuid) {
        start(loadPhrases(deckUuid), "Loading phrases failed");
    }
}

void AddPhraseScreen::openHistory(AddPhraseForm::Field field) {
    start(historyTask(field), "Opening the history failed");
}

QCoro::Task<void> AddPhraseScreen::historyTask(AddPhraseForm::Field field) {
    // Without a client in the app scope, or without a deck, no pop-up opens.
    BackendClientBase* client = MivorAppScope::maybeOf(this);
    if (!m_selectedDeckUuid || client == nullptr) {
        co_return;
    }
    const ScreenLifetime screen(this);
    // Copied, since the chosen deck may change while the pop-up is open; loader and pop-up keep
    // the deck they were opened for.
    const std::string deckUuid = *m_selectedDeckUuid;
    // What is being typed belongs in the list the pop-up fetches.
    startGuarded(m_inputHistory->flushPendingSubmission(), kAddPhraseScreenLogger, "History flush failed");
    HistoryItemsLoader loader = [client, deckUuid] { return fetchAddHistoryItems(client, deckUuid); };
    // A choice may come long after the task started; the screen is checked again before the field
    // is filled.
    HistoryAction onAction = [this, screen, field](const QString& chosen) {
        if (screen.alive()) {
            setHistoryItem(field, chosen);
        }
    };
    auto showing = showInputHistoryPopup(this, CurrentChallenge::forDeck(deckUuid, *m_clock), std::move(loader),
                                         std::move(onAction));
    co_await showing;
}

void AddPhraseScreen::setHistoryItem(AddPhraseForm::Field field, const QString& chosen) {
    QLineEdit* target = m_form->field(field);
    // The text is set, the caret put at its end and the field focused, in that order.
    target->setText(chosen);
    target->setCursorPosition(static_cast<int>(chosen.size()));
    target->setFocus(Qt::OtherFocusReason);
    // Taking the focus may select the text; the caret goes to the end again.
    QPointer<QLineEdit> guard(target);
    // Runs after the focus events already queued. The guard covers a field destroyed meanwhile,
    // and the minimum a text shortened meanwhile: chosen "abc" with the field now "ab" puts the
    // caret at 2.
    QTimer::singleShot(0, this, [guard, length = static_cast<int>(chosen.size())] {
        if (guard) {
            guard->setCursorPosition(std::min(length, static_cast<int>(guard->text().size())));
        }
    });
}

void AddPhraseScreen::navigateToSearch(const QString& query) {
    // Without a navigation callback a search request does nothing.
    if (!m_onNavigateToSearch) {
        return;
    }
    start(m_onNavigateToSearch(AppNavigator::of(this), query.toStdString()), "Opening the search failed");
}

// --- Bulk add ---------------------------------------------------------------------

void AddPhraseScreen::openBulkAddDialog() {
    start(bulkAddTask(), "Bulk add failed");
}

QCoro::Task<void> AddPhraseScreen::bulkAddTask() {
    // No deck: an info while the decks still load, an error once they are known.
    if (!m_selectedDeckUuid) {
        if (waitingForDecks()) {
            showActionInfo(texts::kDecksStillLoading);
        } else {
            showActionError(texts::kSelectDeckFirst);
        }
        co_return;
    }
    const ScreenLifetime screen(this);
    const std::string deckUuid = *m_selectedDeckUuid;
    PhrasesController* phrases = m_phrasesController;
    // The dialog may call this while it is open; a deck changed meanwhile keeps its own list.
    const auto reloadIfShown = [this, deckUuid] {
        if (m_selectedDeckUuid == deckUuid) {
            start(loadPhrases(deckUuid), "Loading phrases failed");
        }
    };
    // The create callback captures the controller and the deck but not the screen. The QPointer
    // shows whether the dialog still exists once it closes.
    const QPointer<AddPhraseBulkDialog> dialog = new AddPhraseBulkDialog(
        [phrases, deckUuid](std::vector<app::BulkPhrase> list) { return phrases->bulkCreate(deckUuid, std::move(list)); },
        reloadIfShown, this, m_timers);
    auto showing = showAddPhraseBulkDialog(this, dialog);
    const int code = co_await showing;
    if (dialog) {
        dialog->deleteLater();
    }
    // Accepted and still on the same deck: the whole list reloads to show the new rows.
    if (screen.alive() && code == QDialog::Accepted && m_selectedDeckUuid == deckUuid) {
        auto loading = loadPhrases(deckUuid);
        co_await loading;
    }
}

// --- Rows ---------------------------------------------------------------------------

int AddPhraseScreen::indexOf(const std::string& phraseUuid) const {
    // Linear search over the loaded rows only; -1 when the phrase is not loaded.
    for (std::size_t i = 0; i < m_phrases.size(); ++i) {
        if (m_phrases[i].phraseUuid == phraseUuid) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void AddPhraseScreen::removeRows(const std::set<std::string>& uuids) {
    // Walks backwards so an erase never shifts a row still to be visited, and list and m_phrases
    // stay in step. Example: rows a, b, c without {a, c}: i = 2 removes c, then i = 0 removes a.
    for (int i = static_cast<int>(m_phrases.size()) - 1; i >= 0; --i) {
        if (uuids.contains(m_phrases[static_cast<std::size_t>(i)].phraseUuid)) {
            m_phrases.erase(m_phrases.begin() + i);
            m_list->removeRow(i);
        }
    }
}

void AddPhraseScreen::replaceRow(int index, db::Phrase phrase) {
    // The list gets the phrase first, because it is moved into m_phrases right after.
    m_list->replaceRow(index, phrase);
    m_phrases[static_cast<std::size_t>(index)] = std::move(phrase);
}

// --- Selection ----------------------------------------------------------------------

void AddPhraseScreen::tapPhrase(const db::Phrase& phrase) {
    // In selection mode a tap only toggles the row.
    if (!m_selectedUuids.empty()) {
        togglePhraseSelection(phrase);
        return;
    }
    // Ctrl with a tap starts or extends the selection instead of opening the phrase.
    if (QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier)) {
        selectPhrase(phrase);
        return;
    }
    start(navigateToEdit(phrase), "Opening the phrase failed");
}

void AddPhraseScreen::selectPhrase(const db::Phrase& phrase) {
    // Only the first selected row settles the focus, before the cards switch into selection mode.
    if (m_selectedUuids.empty()) {
        settleFocusForSelection(*this);
    }
    m_selectedUuids.insert(phrase.phraseUuid);
    selectionChanged();
}

void AddPhraseScreen::togglePhraseSelection(const db::Phrase& phrase) {
    // erase returns 0 for an absent uuid, which then is inserted: one call toggles.
    if (!m_selectedUuids.erase(phrase.phraseUuid)) {
        m_selectedUuids.insert(phrase.phraseUuid);
    }
    selectionChanged();
}

void AddPhraseScreen::toggleQuickView(const db::Phrase& phrase) {
    if (!m_quickViewUuids.erase(phrase.phraseUuid)) {
        m_quickViewUuids.insert(phrase.phraseUuid);
    }
    // The list opens or closes only the cards whose state differs from the set.
    m_list->setQuickView(m_quickViewUuids);
}

void AddPhraseScreen::clearSelection() {
    if (m_selectedUuids.empty()) {
        return;
    }
    // "Deselect all" pressed by key goes with the bar: the card of the first
    // row that was selected gets the keyboard. A selection cleared from
    // elsewhere leaves the focus where it is.
    const QWidget* focused = QApplication::focusWidget();
    std::optional<std::size_t> firstSelected;
    if (m_panel != nullptr && focused != nullptr && m_panel->isAncestorOf(focused)) {
        firstSelected = focusAfterRemoving(m_selectedUuids);
    }
    m_selectedUuids.clear();
    selectionChanged();
    if (firstSelected) {
        // The selection ends first, so the focused card is one already out of selection mode.
        m_list->rows()->focusRow(*firstSelected);
    }
}

void AddPhraseScreen::selectionChanged() {
    const bool selecting = !m_selectedUuids.empty();
    // The list, the drag strip and the panel all follow the one set of selected uuids.
    m_list->setSelection(selecting, m_selectedUuids);
    m_dragStrip->setVisible(selecting);
    if (selecting) {
        // Raised so the strip lies above the list's cards.
        m_dragStrip->raise();
    }
    const int count = static_cast<int>(m_selectedUuids.size());
    if (!selecting) {
        if (m_panel) {
            // The panel may be running the button that got here.
            m_panel->hide();
            m_panel->deleteLater();
            m_panel = nullptr;
        }
        return;
    }
    if (m_panel) {
        // An existing panel only updates its count; its buttons were chosen when the selection
        // began, so a Move button stays as it was until the next selection.
        m_panel->setCount(count);
        return;
    }
    std::vector<QWidget*> actions;
    // Each action is an auto-raised tool button with a standard icon and the tooltip also as its
    // accessible name; opensOnly marks it with markOpensOnly.
    const auto addAction = [&actions](const char* tooltip, const QString& name, QStyle::StandardPixmap icon,
                                      std::function<void()> onClick, bool opensOnly = false) {
        auto* button = new QToolButton;
        button->setObjectName(name);
        button->setToolTip(text(tooltip));
        button->setAccessibleName(text(tooltip));
        button->setIcon(button->style()->standardIcon(icon));
        button->setAutoRaise(true);
        if (opensOnly) {
            markOpensOnly(*button);
        }
        // The button is the connection's context, so the slot goes away with the button;
        // callGuarded keeps the action's failure inside.
        QObject::connect(button, &QToolButton::clicked, button, [onClick = std::move(onClick)] {
            callGuarded(onClick, kAddPhraseScreenLogger, "Bulk action failed");
        });
        actions.push_back(button);
    };
    addAction(texts::kBulkCopy, QStringLiteral("bulk_copy_button"), QStyle::SP_FileDialogContentsView,
              [this] { bulkCopy(); });
    // Move is offered only when some other deck exists. Example: decks A only, with A chosen: no
    // Move button.
    const bool otherDecks = m_decks && std::any_of(m_decks->begin(), m_decks->end(), [this](const db::Deck& deck) {
                                return deck.deckUuid != m_selectedDeckUuid;
                            });
    if (otherDecks) {
        addAction(texts::kBulkMove, QStringLiteral("bulk_move_button"), QStyle::SP_ArrowRight,
                  [this] { bulkMove(); }, true);
    }
    addAction(texts::kBulkDelete, QStringLiteral("bulk_delete_button"), QStyle::SP_TrashIcon,
              [this] { bulkDelete(); }, true);
    // Closing the panel clears the selection. Inserted first with stretch 1, it fills the row
    // before the go-up button.
    m_panel = new BulkActionsPanel(std::move(actions), [this] { clearSelection(); }, count, m_overlay);
    m_overlayRow->insertWidget(0, m_panel, 1);
    m_panel->show();
}

int AddPhraseScreen::dragSelectItemCount() const {
    // The drag-select hooks address rows by their index in m_phrases, the same order the list's
    // rows keep.
    return static_cast<int>(m_phrases.size());
}

std::string AddPhraseScreen::dragSelectItemAt(int index) const {
    // at() throws for an index outside the loaded rows.
    return m_phrases.at(static_cast<std::size_t>(index)).phraseUuid;
}

bool AddPhraseScreen::dragSelectIsSelected(int index) const {
    return m_selectedUuids.contains(dragSelectItemAt(index));
}

void AddPhraseScreen::dragSelectToggleItem(const std::string& item) {
    if (!m_selectedUuids.erase(item)) {
        m_selectedUuids.insert(item);
    }
    selectionChanged();
}

std::vector<QPointer<QWidget>> AddPhraseScreen::dragSelectCardKeys() const {
    // One entry per row; rows out of sight give null entries.
    return m_list->cardWidgets();
}

int AddPhraseScreen::dragCardIndexAtY(double y) const {
    return m_list->rowIndexAtGlobalY(y);
}

AddPhraseScreen::Selection AddPhraseScreen::dragSelectSelection() const {
    return Selection(m_selectedUuids.begin(), m_selectedUuids.end());
}

void AddPhraseScreen::setDragSelectSelection(Selection selection) {
    // The drag's selection replaces the whole set, then the list and panel follow.
    m_selectedUuids = std::set<std::string>(selection.begin(), selection.end());
    selectionChanged();
}

// --- Bulk actions -------------------------------------------------------------------

void AddPhraseScreen::bulkCopy() {
    start(bulkCopyTask(), "Copying phrases failed");
}

QCoro::Task<void> AddPhraseScreen::bulkCopyTask() {
    const ScreenLifetime screen(this);
    // Only loaded rows are copied, in row order rather than in the set's order.
    std::vector<db::Phrase> chosen;
    for (const db::Phrase& phrase : m_phrases) {
        if (m_selectedUuids.contains(phrase.phraseUuid)) {
            chosen.push_back(phrase);
        }
    }
    const int count = countFormattedPhrases(chosen);
    auto copying = PrimaryClipboard::copyToAll(QString::fromStdString(formatPhrasesForClipboard(chosen)));
    co_await copying;
    if (screen.alive()) {
        // The count comes from the formatter, taken before the copy; the message shows only if the
        // screen still exists.
        showActionInfo(std::to_string(count) + " phrases copied.");
    }
}

void AddPhraseScreen::bulkDelete() {
    start(bulkDeleteTask(), "Deleting phrases failed");
}

QCoro::Task<void> AddPhraseScreen::bulkDeleteTask() {
    const ScreenLifetime screen(this);
    // Deletion acts on what was selected when asked; rows selected while the dialog is open stay
    // out of it. Title example: "Delete 1 phrase?" or "Delete 3 phrases?".
    const std::set<std::string> snapshot = m_selectedUuids;
    const std::size_t n = snapshot.size();
    const std::string count = std::to_string(n);
    const QString title = QString::fromStdString("Delete " + count + (n == 1 ? " phrase?" : " phrases?"));
    auto asking = confirmDelete(this, QString(), title);
    const bool confirmed = co_await asking;
    if (!confirmed || !screen.alive()) {
        co_return;
    }
    auto deleting = attempt(m_phrasesController->bulkDelete(std::vector<std::string>(snapshot.begin(), snapshot.end())));
    const Result<void> deleted = co_await deleting;
    if (!screen.alive()) {
        co_return;
    }
    if (!deleted) {
        // On failure the rows and the selection stay, so the user can try again.
        showActionError(texts::kBulkDeleteFailed);
        co_return;
    }
    // The "Delete" that had the keyboard goes with the bar, as after a move.
    const std::optional<std::size_t> firstDeleted = focusAfterRemoving(snapshot);
    removeRows(snapshot);
    m_selectedUuids.clear();
    selectionChanged();
    if (firstDeleted) {
        m_list->rows()->focusRow(*firstDeleted);
    }
    // The message counts the snapshot, not the rows that were loaded.
    showActionInfo(count + (n == 1 ? " phrase deleted." : " phrases deleted."));
}

std::optional<std::size_t> AddPhraseScreen::focusAfterRemoving(const std::set<std::string>& uuids) const {
    // Only a focus the selection's bar holds, or none: an end that comes late
    // leaves a focus the user has put elsewhere since.
    if (!focusGoesWithBar(*this, m_panel)) {
        return std::nullopt;
    }
    // The first loaded row in the set: after the removal the next remaining row takes its index.
    // Example: rows a, b, c, d without {b, c} gives 1, where d then stands.
    const auto first = std::find_if(m_phrases.begin(), m_phrases.end(), [&uuids](const db::Phrase& phrase) {
        return uuids.contains(phrase.phraseUuid);
    });
    return static_cast<std::size_t>(first - m_phrases.begin());
}

void AddPhraseScreen::bulkMove() {
    start(bulkMoveTask(), "Moving phrases failed");
}

QCoro::Task<void> AddPhraseScreen::bulkMoveTask() {
    const ScreenLifetime screen(this);
    // Taken first, so the dialog and the later removal act on the same uuids.
    const std::set<std::string> snapshot = m_selectedUuids;
    if (!m_decks || !m_selectedDeckUuid) {
        co_return;
    }
    // The shown deck's name and uuid are kept for the message and for the late check below; a deck
    // no longer listed ends the task.
    const auto source = std::find_if(m_decks->begin(), m_decks->end(),
                                     [this](const db::Deck& deck) { return deck.deckUuid == m_selectedDeckUuid; });
    if (source == m_decks->end()) {
        co_return;
    }
    const std::string sourceName = source->name;
    const std::string sourceUuid = source->deckUuid;
    std::vector<db::Deck> targets;
    for (const db::Deck& deck : *m_decks) {
        if (deck.deckUuid != *m_selectedDeckUuid) {
            targets.push_back(deck);
        }
    }
    // Every deck but the shown one, sorted by name for the dialog.
    targets = sortDecksByName(std::move(targets));
    auto outcome = std::make_shared<AddMoveOutcome>();
    PhrasesController* phrases = m_phrasesController;
    const std::vector<std::string> uuids(snapshot.begin(), snapshot.end());
    // The target's name is looked up in the list offered; a target not in it leaves the name
    // empty.
    MovePhrasesDeckDialog::OnMove onMove = [phrases, uuids, targets, outcome](std::string target) {
        std::string name;
        for (const db::Deck& deck : targets) {
            if (deck.deckUuid == target) {
                name = deck.name;
                break;
            }
        }
        return moveInto(phrases, uuids, std::move(target), std::move(name), outcome);
    };
    const QPointer<MovePhrasesDeckDialog> dialog = new MovePhrasesDeckDialog(
        static_cast<int>(snapshot.size()), targets, std::move(onMove), this, m_timers);
    // A click outside does not close the dialog.
    auto showing = showDialogRoute(this, dialog, OutsideClick::ignored);
    co_await showing;
    // Dialog already destroyed: no result can be read.
    if (!dialog) {
        co_return;
    }
    // A move still running when the dialog closed is waited for here: the
    // worker may carry it out late, and then it moved all the same.
    auto ending = dialog->moveResult();
    // The result's task is taken before the dialog is scheduled for deletion, and awaited after.
    dialog->deleteLater();
    const std::optional<bool> moved = co_await ending;
    // An absent result ends quietly, as does a screen gone meanwhile.
    if (!screen.alive() || !moved) {
        co_return;
    }
    if (!*moved) {
        showActionError(texts::kBulkMoveFailed);
        co_return;
    }
    // The "Move" that had the keyboard goes with the bar; the card that
    // takes the first moved row's place gets it.
    const std::optional<std::size_t> firstMoved = focusAfterRemoving(snapshot);
    // A late end may find another deck shown (its rows came from the worker
    // after the move) or other rows selected since.
    const bool removed = m_selectedDeckUuid == sourceUuid;
    if (removed) {
        removeRows(snapshot);
    }
    // Only the moved uuids leave the selection; rows selected since stay selected.
    for (const std::string& uuid : snapshot) {
        m_selectedUuids.erase(uuid);
    }
    selectionChanged();
    if (removed && firstMoved) {
        m_list->rows()->focusRow(*firstMoved);
    }
    // The count the worker reported, which may differ from the number selected.
    const std::int64_t m = outcome->movedCount;
    showActionInfo("Moved " + std::to_string(m) + (m == 1 ? " phrase from " : " phrases from ") + sourceName +
                   " to " + outcome->targetName + ".");
}

// --- Item actions -----------------------------------------------------------------------

QCoro::Task<void> AddPhraseScreen::navigateToEdit(db::Phrase phrase) {
    if (!m_onOpenPhrase) {
        co_return;
    }
    const ScreenLifetime screen(this);
    // The phrase is read again after the opened page's task ends, so the row shows what was stored
    // there.
    auto opening = m_onOpenPhrase(this, phrase);
    co_await opening;
    if (!screen.alive()) {
        co_return;
    }
    auto fetching = attempt(m_phrasesController->getByUuid(phrase.phraseUuid));
    Result<std::optional<db::Phrase>> fresh = co_await fetching;
    if (!screen.alive()) {
        co_return;
    }
    if (!fresh) {
        showActionError(texts::kRefreshPhraseFailed + fresh.error());
        co_return;
    }
    // Looked up afresh, since rows may have been added or removed while the phrase was open.
    const int index = indexOf(phrase.phraseUuid);
    if (index < 0) {
        co_return;
    }
    // Gone, or moved to another deck: it leaves this deck's list.
    if (!fresh.value() || fresh.value()->deckUuid != m_selectedDeckUuid) {
        m_phrases.erase(m_phrases.begin() + index);
        m_list->removeRow(index);
        co_return;
    }
    replaceRow(index, std::move(*fresh.value()));
}

// Returns the read's error text, or absent when it worked; a phrase no longer found keeps its row
// as it is.
QCoro::Task<std::optional<std::string>> AddPhraseScreen::refreshPhrase(std::string phraseUuid) {
    const ScreenLifetime screen(this);
    auto fetching = attempt(m_phrasesController->getByUuid(phraseUuid));
    Result<std::optional<db::Phrase>> fresh = co_await fetching;
    if (!fresh) {
        // Returned even when the screen is gone; every caller checks the screen before showing it.
        co_return fresh.error();
    }
    if (screen.alive() && fresh.value()) {
        const int index = indexOf(phraseUuid);
        if (index >= 0) {
            replaceRow(index, std::move(*fresh.value()));
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> AddPhraseScreen::iForgot(db::Phrase phrase) {
    if (m_isRecordingAnswer) {
        co_return;
    }
    // Set before the first wait, so a second choice finds it.
    std::optional<BusyScope> busy;
    busy.emplace(ScreenLifetime(this), m_isRecordingAnswer);
    const ScreenLifetime screen(this);
    // The client is taken before any wait, while the screen still sits in its app scope.
    BackendClientBase* client = MivorAppScope::maybeOf(this);
    auto recording = attempt(m_phrasesController->recordAnswer(phrase.phraseUuid, m_clock->now()));
    const Result<void> recorded = co_await recording;
    if (!screen.alive()) {
        co_return;
    }
    if (!recorded) {
        showActionError(texts::kRecordAnswerFailed + recorded.error());
        co_return;
    }
    // The history records the answer with the phrase's own deck, content and cue.
    sendHistoryItem(client, *m_clock, phrase.deckUuid, input_history::v1::HISTORY_TYPE_ANSWER, phrase.content,
                    phrase.cue);
    showActionInfo(texts::kWrongAnswerPrefix + phrase.content);
    // Said: the next "I forgot" may be chosen now. The row's read only shows
    // what was stored, and a failure of it is a failed refresh.
    busy.reset();
    auto refreshing = refreshPhrase(phrase.phraseUuid);
    const std::optional<std::string> failure = co_await refreshing;
    if (screen.alive() && failure) {
        showActionError(texts::kRefreshPhraseFailed + *failure);
    }
}

QCoro::Task<void> AddPhraseScreen::skipPhrase(db::Phrase phrase, double hours) {
    // Not a coroutine itself: the postpone task is made here and handed over, so changeSchedule's
    // frame owns both phrase and task.
    QCoro::Task<void> postponing = m_repeatController->postpone(phrase.phraseUuid, hours);
    return changeSchedule(std::move(phrase), std::move(postponing), texts::kSkipFailed);
}

QCoro::Task<void> AddPhraseScreen::unskipPhrase(db::Phrase phrase) {
    QCoro::Task<void> unpostponing = m_phrasesController->unpostpone(phrase.phraseUuid);
    return changeSchedule(std::move(phrase), std::move(unpostponing), texts::kUnskipFailed);
}

QCoro::Task<void> AddPhraseScreen::changeSchedule(db::Phrase phrase, QCoro::Task<void> change,
                                                  const char* failurePrefix) {
    const ScreenLifetime screen(this);
    BackendClientBase* client = MivorAppScope::maybeOf(this);
    // attempt turns the task's outcome into a Result, so a failure becomes a message rather than
    // an escape.
    const Result<void> changed = co_await attempt(std::move(change));
    if (!changed) {
        if (screen.alive()) {
            showActionError(failurePrefix + changed.error());
        }
        co_return;
    }
    // Recorded even when the screen closed meanwhile.
    sendHistoryItem(client, *m_clock, phrase.deckUuid, input_history::v1::HISTORY_TYPE_EDITED, phrase.content,
                    phrase.cue);
    if (!screen.alive()) {
        co_return;
    }
    // Read again so the row shows the new postpone time.
    auto refreshing = refreshPhrase(phrase.phraseUuid);
    const std::optional<std::string> failure = co_await refreshing;
    if (screen.alive() && failure) {
        // A failed read after a successful change uses the same prefix as a failed change.
        showActionError(failurePrefix + *failure);
    }
}

QCoro::Task<void> AddPhraseScreen::deletePhrase(db::Phrase phrase) {
    const ScreenLifetime screen(this);
    BackendClientBase* client = MivorAppScope::maybeOf(this);
    auto deleting = attempt(m_phrasesController->deletePhrase(phrase.phraseUuid));
    const Result<void> deleted = co_await deleting;
    if (!deleted) {
        if (screen.alive()) {
            showActionError(texts::kDeleteFailed + deleted.error());
        }
        co_return;
    }
    // A deletion is recorded in the history as an edit of the phrase.
    sendHistoryItem(client, *m_clock, phrase.deckUuid, input_history::v1::HISTORY_TYPE_EDITED, phrase.content,
                    phrase.cue);
    if (screen.alive()) {
        // Removed by uuid, since its index may have changed during the wait.
        removeRows({phrase.phraseUuid});
    }
}

}  // namespace mivor::ui
