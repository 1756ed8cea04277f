#pragma once

// The add-phrase screen ("/add"): the deck dropdown, the new-phrase form,
// the "unanswered / all" filter and the paged list of the deck's phrases,
// newest first; while phrases are selected, a panel of bulk actions floats
// at the bottom beside the go-up button. "Add many..." opens the bulk-add
// dialog.
//
// Flow and invariants:
// - Every read and change goes through the controllers; history items of
//   list actions go straight to the worker client of the application scope,
//   taken before the action's first wait.
// - Loads are not serialised, so each full load takes a ticket: its
//   rows, total, loading flag and failure apply only while it is the latest
//   one, and a next page only while no full load started after it. Rows of
//   two decks or filters never mix, and a late failure of an old load shows
//   nothing.
// - Until the first deck choice has ended and the deck's first full load
//   has answered, the list spins: it never says a deck is empty before it
//   has read it. A failed deck list or full load shows its failure instead.
// - "Add" (or Enter in the cue field) pressed while the decks load is kept
//   (one press, however many come) and runs the add once the deck choice
//   ends, with the fields as they are then; the form says it is waiting.
//   Leaving the screen, or a page opened over it, drops it.
// - A single add sent to the worker waits in WaitingAdds (for the run of
//   the application) until the answer, and the form says so. A press of the
//   same phrase (deck and normalised texts) meanwhile, from this screen or
//   one opened again, joins it and sends nothing; other texts or another
//   deck make their own add. A failure is shown once, by the screen that
//   sent it while that one is there, else by the last screen still there
//   whose press joined it, and leaves the texts for the next press. Once
//   stored, only a field that still holds a text pressed for it is
//   emptied, and every add screen showing the deck reloads its list.
// - A single add and a bulk add reload their deck only while it is still
//   the selected one.
// - Dialogs open through the navigator, so each is a route: opening one
//   flushes the typed history (didPushNext), closing one chooses the deck
//   again (didPopNext), which reloads only when the deck changed.
// - The typed texts live in AddPhraseDrafts for the run of the application;
//   they are put back before the fields' listeners attach, so restoring
//   them records nothing.
//
// Interface thread only.

#include "core/clock.h"
#include "database/rows/added_phrases_options.h"
#include "database/rows/deck.h"
#include "database/rows/phrase.h"
#include "ui/add_phrase/add_phrase_form.h"
#include "ui/common/bulk_actions_panel.h"
#include "ui/common/drag_select_mixin.h"
#include "ui/foundation/screen_action.h"
#include "ui/navigation/route_subscriber_mixin.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QToolButton;

namespace mivor::ui {

class AddPhraseController;
class AddPhraseList;
class AppNavigator;
class DeckDropdown;
class DeckLoadFailureView;
class DeckChoice;
class GoUpButton;
class DecksController;
class InfiniteScrollController;
class InputHistoryController;
class PhrasesController;
class RepeatController;
class RouteObserver;
class ScreenShell;
class SettingsControllerImpl;
class UiTimerFactory;
struct AddPhraseListActions;

// What the screen is built from. The five controllers and the input-history
// controller are required and must outlive the screen.
struct AddPhraseScreenDependencies {
    DecksController* decksController = nullptr;
    PhrasesController* phrasesController = nullptr;
    SettingsControllerImpl* settingsController = nullptr;
    AddPhraseController* addPhraseController = nullptr;
    RepeatController* repeatController = nullptr;
    // The application's route observer; null: the screen hears no routes.
    RouteObserver* routeObserver = nullptr;
    // Opens the phrase editor over `context`; completes when it closes.
    std::function<QCoro::Task<void>(QWidget* context, db::Phrase phrase)> onOpenPhrase;
    // Opens the search screen with the query.
    std::function<QCoro::Task<void>(AppNavigator* navigator, std::optional<std::string> initialQuery)>
        onNavigateToSearch;
    // The add-phrase screen's own input-history controller.
    InputHistoryController* inputHistoryController = nullptr;
    // Stamps answers and history items, decides skipped phrases; null: the
    // system clock. Must outlive the screen.
    const core::Clock* clock = nullptr;
    // Times the bulk dialog's error strip; null: real timers. Must outlive
    // the screen.
    UiTimerFactory* timers = nullptr;
    // The database file, named by the deck list's failure while the database
    // has never opened; empty: not named.
    std::string databasePath;
};

class AddPhraseScreen : public QWidget, public RouteSubscriberMixin, public DragSelectMixin<std::string> {
    Q_OBJECT

public:
    // Puts the drafts back, then starts choosing the deck and loading the
    // filter at once.
    explicit AddPhraseScreen(AddPhraseScreenDependencies dependencies, QWidget* parent = nullptr);
    ~AddPhraseScreen() override;

    // --- What the screen shows (for tests and the frame) --------------------

    ScreenShell* shell() const { return m_shell; }
    AddPhraseForm* form() const { return m_form; }
    AddPhraseList* list() const { return m_list; }
    DeckDropdown* deckDropdown() const { return m_deckDropdown; }
    DeckLoadFailureView* deckLoadFailureView() const { return m_deckFailureView; }
    QAbstractButton* filterButton(bool unansweredOnly) const;
    // Null while nothing is selected.
    BulkActionsPanel* bulkActionsPanel() const { return m_panel; }
    GoUpButton* goUpButton() const { return m_goUp; }
    InfiniteScrollController* infiniteScroll() const { return m_infiniteScroll; }

    const std::optional<std::vector<db::Deck>>& decks() const { return m_decks; }
    const std::optional<std::string>& selectedDeckUuid() const { return m_selectedDeckUuid; }
    const db::AddedPhrasesOptions& options() const { return m_options; }
    const std::vector<db::Phrase>& phrases() const { return m_phrases; }
    const std::optional<std::int64_t>& totalCount() const { return m_totalCount; }
    std::int64_t page() const { return m_page; }
    bool isLoading() const { return m_isLoading; }
    bool hasMore() const { return m_hasMore; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    // Whether an "Add" pressed while the decks load waits to run.
    bool addKept() const { return m_addKept; }
    const std::set<std::string>& quickViewUuids() const { return m_quickViewUuids; }
    const std::set<std::string>& selectedUuids() const { return m_selectedUuids; }

    // --- Actions (what the controls call) --------------------------------------
    // Each returns at once; the work goes on without being waited for.

    void changeDeck(const std::string& deckUuid);
    void setFilter(bool unansweredOnly);
    void addPhrase();
    void openBulkAddDialog();
    void openHistory(AddPhraseForm::Field field);
    // The near-bottom callback: the next page when one may exist and none
    // is loading.
    void maybeLoadNextPage();
    void tapPhrase(const db::Phrase& phrase);
    void selectPhrase(const db::Phrase& phrase);
    void togglePhraseSelection(const db::Phrase& phrase);
    void toggleQuickView(const db::Phrase& phrase);
    void clearSelection();
    void bulkCopy();
    void bulkDelete();
    void bulkMove();

    // The screen's refresh (pull, refresh button, F5, Ctrl+R): without a
    // deck a new deck choice, else a full load. Never throws.
    QCoro::Task<void> refresh();

    // White space trimmed, inner runs made one space (U+0085 counts).
    static std::string normaliseField(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void didPushNext() override;
    void didPopNext() override;

    int dragSelectItemCount() const override;
    std::string dragSelectItemAt(int index) const override;
    bool dragSelectIsSelected(int index) const override;
    void dragSelectToggleItem(const std::string& item) override;
    std::vector<QPointer<QWidget>> dragSelectCardKeys() const override;
    Selection dragSelectSelection() const override;
    void setDragSelectSelection(Selection selection) override;
    int dragCardIndexAtY(double y) const override;

private:
    QCoro::Task<void> initialize();
    QCoro::Task<void> selectDeck(bool loadPhrases);
    QCoro::Task<void> loadOptions();
    QCoro::Task<void> loadPhrases(std::string deckUuid);
    QCoro::Task<void> loadNextPage();
    QCoro::Task<void> saveOptions(db::AddedPhrasesOptions options);
    QCoro::Task<void> addPhraseTask();
    QCoro::Task<void> bulkAddTask();
    QCoro::Task<void> historyTask(AddPhraseForm::Field field);
    QCoro::Task<void> bulkCopyTask();
    QCoro::Task<void> bulkDeleteTask();
    QCoro::Task<void> bulkMoveTask();
    QCoro::Task<void> navigateToEdit(db::Phrase phrase);
    QCoro::Task<void> iForgot(db::Phrase phrase);
    QCoro::Task<void> skipPhrase(db::Phrase phrase, double hours);
    QCoro::Task<void> unskipPhrase(db::Phrase phrase);
    // Postpones or unpostpones through `change`, records the edit in the
    // input history and reloads the row; failures read `failurePrefix` + text.
    QCoro::Task<void> changeSchedule(db::Phrase phrase, QCoro::Task<void> change, const char* failurePrefix);
    QCoro::Task<void> deletePhrase(db::Phrase phrase);
    // The fresh phrase replaces the first row with its uuid; the failure's
    // text when the read failed.
    QCoro::Task<std::optional<std::string>> refreshPhrase(std::string phraseUuid);

    void start(QCoro::Task<void> task, const char* what);
    void buildWidgets();
    void onFieldChanged();
    void setHistoryItem(AddPhraseForm::Field field, const QString& text);
    void navigateToSearch(const QString& query);
    int indexOf(const std::string& phraseUuid) const;
    void removeRows(const std::set<std::string>& uuids);
    // Where the keyboard goes once the selection's bar goes with the rows
    // of `uuids` removed or no longer selected: the list's index of the
    // first of them (the card that takes its place, or its own), while the
    // focus is on the bar or nowhere; else none.
    std::optional<std::size_t> focusAfterRemoving(const std::set<std::string>& uuids) const;
    void replaceRow(int index, db::Phrase phrase);
    // Shows the selection: cards, panel and the drag strip.
    void selectionChanged();
    void updateDeckControls();
    // Shows the list's spinner, empty text or failure from the state.
    void updateListState();
    // No deck list yet and none failed: a deck choice is still running.
    bool waitingForDecks() const;
    void setAddKept(bool kept);
    // The form's line: an add kept for the decks, else one waiting for the
    // worker, else none.
    void updateWaitingLine();
    // A phrase of `deckUuid` was stored: the fields follow the drafts it
    // emptied, and the list of that deck reloads.
    void phraseStored(const std::string& deckUuid);
    // Runs the kept add once the deck choice has ended.
    void runKeptAdd();
    void updateGoUp();

    DecksController* m_decksController;
    PhrasesController* m_phrasesController;
    SettingsControllerImpl* m_settingsController;
    AddPhraseController* m_addPhraseController;
    RepeatController* m_repeatController;
    std::function<QCoro::Task<void>(QWidget*, db::Phrase)> m_onOpenPhrase;
    std::function<QCoro::Task<void>(AppNavigator*, std::optional<std::string>)> m_onNavigateToSearch;
    InputHistoryController* m_inputHistory;
    const core::Clock* m_clock;
    UiTimerFactory* m_timers;

    // Screen state.
    std::optional<std::string> m_selectedDeckUuid;
    std::optional<std::vector<db::Deck>> m_decks;
    db::AddedPhrasesOptions m_options{true};
    // The user chose a filter since the screen opened: the stored one, if
    // it answers only now, does not undo that choice.
    bool m_filterChosen = false;
    std::vector<db::Phrase> m_phrases;
    std::optional<std::int64_t> m_totalCount;
    std::int64_t m_page = 0;
    bool m_isLoading = false;
    bool m_hasMore = false;
    bool m_isLoadingMore = false;
    // No full load has started yet: the first waits for the deck and the
    // filter.
    bool m_firstLoadPending = true;
    // The failure of the latest full load, until the next one starts.
    std::optional<std::string> m_loadFailure;
    bool m_addKept = false;
    // Full loads: only the latest one's answer applies.
    Newest m_fullLoads;
    std::set<std::string> m_quickViewUuids;
    std::set<std::string> m_selectedUuids;
    bool m_isRecordingAnswer = false;
    // The content field takes the focus at the first show.
    bool m_autofocusContent = true;
    std::unique_ptr<DeckChoice> m_deckChoice;
    std::shared_ptr<AddPhraseListActions> m_listActions;

    // Widgets.
    ScreenShell* m_shell = nullptr;
    InfiniteScrollController* m_infiniteScroll = nullptr;
    DeckDropdown* m_deckDropdown = nullptr;
    DeckLoadFailureView* m_deckFailureView = nullptr;
    AddPhraseForm* m_form = nullptr;
    QToolButton* m_filterUnanswered = nullptr;
    QToolButton* m_filterAll = nullptr;
    QWidget* m_listHost = nullptr;
    AddPhraseList* m_list = nullptr;
    QWidget* m_dragStrip = nullptr;
    QWidget* m_overlay = nullptr;
    QHBoxLayout* m_overlayRow = nullptr;
    QPointer<BulkActionsPanel> m_panel;
    GoUpButton* m_goUp = nullptr;
};

}  // namespace mivor::ui
