#pragma once

// The review screen: it always shows the phrase due next in the
// chosen deck and lets the user grade it, skip it, correct or undo the last
// answer, and undo it and postpone its phrase at once.
//
// Flow and invariants:
// - Every read and change goes through the controllers; input-history items
//   go straight to the worker client of the application scope.
// - A full load draws the first due phrase and keeps the second in the
//   one-slot prefetch; a grade takes the slot when it holds a phrase (no
//   due-list query) and prefetches the next one, else it runs a full load.
// - The answer-changing actions (grade, mark, undo, undo-and-skip) are
//   guarded by one busy flag, set before the first wait; skip is not. The
//   panel greys its grading controls, undo, the thumbs and undo-and-skip
//   while the flag has been up a moment. A grade shows the worker's own
//   outcome: a failure leaves the phrase to be graded again, and is said,
//   and the flag let go, as soon as the failure arrives, with no request
//   sent first (one sent then would wait behind whatever the user queued
//   meanwhile).
//   A grade names the phrase whose cue the user saw at the press; one whose
//   phrase is no longer the current one is dropped, never given to the
//   phrase shown since. A grade that takes the next phrase from the slot
//   shows it, reloads the answers (and the quick statistics) and only then
//   lets go of the flag and starts the prefetch, so the list and the header
//   count every grade before the next is taken. Loads of the answers and
//   of the quick statistics apply only while they are the newest of their
//   kind (a grade's optimistic answer counts as newer).
// - A phrase kept from before (entering the screen again, a return from a
//   route above it) is read again, and so is the phrase of a grade the
//   worker refused for want of the phrase: one deleted or moved to another
//   deck meanwhile is dropped for a new draw (that grade then shows no
//   error), an edited one shows as stored. A read overtaken by a grade of
//   the phrase changes nothing: the grade's outcome decides.
// - After every wait an action stops when the screen is gone or another deck
//   was chosen meanwhile, so work for a deck left behind never lands on the
//   deck now shown; history items carry the deck the action started on.
// - The current phrase, the deck of the last full load and the last action
//   card outlive the screen (CurrentChallenge, RepeatScreenStore): entered
//   again on the same deck, the screen shows the same phrase without a new
//   draw.
// - Answer times are UTC microseconds from the screen's clock, carried
//   unchanged to the worker, which matches answers by their exact time.
// - A word of the last answer's phrase looked up (repeat_screen_lookup.cpp):
//   the deck's serving dictionaries in its saved order, a lookup cache per
//   dictionary kept with the store across visits, one fetch per dictionary
//   and mode at a time, and fetches for an earlier answer dropped. Failures
//   reach the dictionary dialog, never a bar. A word looked up before the
//   deck's dictionary list is known waits for it while the user moves on
//   to nothing else (TopPageWatch); otherwise it is dropped.
// - Below the panel, the deck's latest answers (RepeatHistoryList) with their
//   operations (repeat_screen_history.cpp): the editor, undo, unpostpone,
//   correctness, "I forgot", details, and a selection kept in the order the
//   answers were picked, for bulk copy and bulk undo. Every reload of the
//   answers empties the selection and closes the rows.
//
// Interface thread only.

#include "core/answer_history.h"
#include "core/clock.h"
#include "database/rows/deck.h"
#include "database/rows/phrase.h"
#include "protocol/messages/dict.pb.h"
#include "ui/common/drag_select_mixin.h"
#include "ui/dictionary/dict_dialog.h"
#include "ui/foundation/screen_action.h"
#include "ui/navigation/route_subscriber_mixin.h"
#include "ui/repeat/repeat_action_card.h"
#include "ui/repeat/repeat_history_list.h"
#include "ui/repeat/repeat_phrase_cache.h"
#include "ui/repeat/repeat_screen_store.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace mivor::ui {

class AppNavigator;
class BackendClientBase;
class BulkActionsPanel;
class DeckDropdown;
class DeckLoadFailureView;
class DeckChoice;
class DecksController;
class DictController;
class DragSelectStrip;
class GoUpButton;
class InfiniteScrollController;
class InputToggle;
class MonotonicClock;
class PhrasesController;
class RepeatController;
class RepeatReviewPanel;
class RouteObserver;
struct RepeatAnswerOutcome;
class ScreenShell;
class SettingsControllerImpl;
class TopPageWatch;
class TtsController;
class UiTimerFactory;

// What the screen is built from. The four controllers are required and must
// outlive the screen.
struct RepeatScreenDependencies {
    DecksController* decksController = nullptr;
    RepeatController* repeatController = nullptr;
    // Looks up the phrase's words; null: no lookup.
    DictController* dictController = nullptr;
    SettingsControllerImpl* settingsController = nullptr;
    PhrasesController* phrasesController = nullptr;
    // The application's route observer; null: the screen hears no routes.
    RouteObserver* routeObserver = nullptr;
    // Stamps answers, history items and the prefetch slot; null: the system
    // clock. Must outlive the screen.
    const core::Clock* clock = nullptr;
    // Drives the panel's text delays in tests; null: real timers.
    UiTimerFactory* timers = nullptr;
    // Times how long a cue has been shown before a press grades it; null:
    // the system's steady clock. Must outlive the screen.
    const MonotonicClock* monotonicClock = nullptr;
    // The database file, named by the deck list's failure while the database
    // has never opened; empty: not named.
    std::string databasePath;
    // Opens the phrase editor over the screen of `context`; completes when
    // it closes. Empty: the editor is not opened (the rest of the flow runs).
    std::function<QCoro::Task<void>(QWidget* context, db::Phrase phrase)> editPhrase;
    // Opens the phrase search on a navigator with an initial query; handed
    // to the history list's menus and the lookup dialog. Empty: nothing.
    std::function<QCoro::Task<void>(AppNavigator* navigator, std::optional<std::string> initialQuery)>
        navigateToSearch;
    // Reads the last answer aloud; stopped when the screen ends. Null: no
    // speech. Must outlive the screen.
    TtsController* ttsController = nullptr;
};

class RepeatScreen : public QWidget,
                     public RouteSubscriberMixin,
                     public DragSelectMixin<core::Answer, AnswerOrder> {
    Q_OBJECT

public:
    // Starts loading the options and choosing the deck at once.
    explicit RepeatScreen(RepeatScreenDependencies dependencies, QWidget* parent = nullptr);
    ~RepeatScreen() override;

    // --- What the screen shows (for tests and the frame) ----------------------

    // The header's statistics text: "<answeredToday> / <dueCount>" or
    // "-- / --".
    QString headerText() const;
    QLabel* headerLabel() const { return m_statsLabel; }
    InputToggle* inputToggle() const { return m_inputToggle; }
    // Null while the decks load and when there is none.
    RepeatReviewPanel* reviewPanel() const;
    DeckDropdown* deckDropdown() const { return m_deckDropdown; }
    // Shown in place of the review while the deck list could not be loaded.
    DeckLoadFailureView* deckLoadFailureView() const { return m_deckFailureView; }
    ScreenShell* shell() const { return m_shell; }
    RepeatHistoryList* historyList() const { return m_historyList; }
    // Shown while answers are selected; null otherwise.
    BulkActionsPanel* bulkActionsPanel() const { return m_bulkPanel; }
    GoUpButton* goUpButton() const { return m_goUp; }
    // The drag strip along the list's left edge, shown while answers are
    // selected.
    DragSelectStrip* dragSelectStrip() const { return m_dragStrip; }

    const std::optional<std::vector<db::Deck>>& decks() const { return m_decks; }
    const std::optional<std::string>& selectedDeckUuid() const { return m_selectedDeckUuid; }
    const std::vector<core::Answer>& answers() const { return m_answers; }
    const std::optional<core::Answer>& lastAnswer() const { return m_lastAnswer; }
    const std::optional<RepeatActionCard>& actionCard() const { return m_actionCard; }
    // In the order the answers were selected.
    const std::vector<core::Answer>& selectedAnswers() const { return m_selectedAnswers; }
    // The dictionaries that serve the selected deck (source language equal,
    // target language among the deck's), the saved order first.
    std::vector<dict::v1::Dictionary> deckDictionaries() const;
    const std::vector<dict::v1::Dictionary>& cachedDictionaries() const { return m_cachedDictionaries; }
    const std::vector<std::string>& dictionaryOrder() const { return m_dictionaryOrder; }
    const std::optional<std::string>& selectedDictionaryUuid() const { return m_selectedDictionaryUuid; }
    // What the dictionary dialog shows; null before the first lookup.
    const std::shared_ptr<DictLookupStateValue>& lookupState() const { return m_lookupState; }
    const std::shared_ptr<RepeatLookupCache>& lookupCache() const { return m_lookupCache; }
    const AnswerSet& expandedAnswers() const { return m_expandedAnswers; }
    const RepeatPhraseCache& phraseCache() const { return m_cache; }
    bool busy() const { return m_busy; }
    bool showInput() const { return m_showInput; }
    bool deckDataLoaded() const { return m_deckDataLoaded; }
    // The text the panel shows for the last failed load of the deck's
    // phrases; absent once a load succeeds or another deck is chosen.
    const std::optional<std::string>& phraseLoadFailure() const { return m_phraseLoadFailure; }

    // --- Actions (what the panel, the header and the frame call) -------------
    // Each returns at once; the work goes on without being waited for.

    // Grades `phraseUuid`, whose cue the user saw at the press, while it is
    // still the current phrase and no answer runs; otherwise nothing.
    // Returns whether the grade started (its answer is being recorded).
    bool grade(bool correct, const std::string& phraseUuid);
    void markLastAnswer(bool correct);
    void skip(double hours);
    void cancelLastAnswer();
    void cancelAndSkipLastAnswer(double hours);
    // The deck chosen in the header's dropdown.
    void changeDeck(const std::string& deckUuid);
    // Flips the typed-answer mode and saves it.
    void toggleInput();

    // --- History operations (the list, the bulk panel, the panel's editor) ---

    // A tap on a row: the editor for its phrase; with Ctrl held, a selection.
    void onHistoryRowTap(const core::Answer& answer);
    void editCurrentPhrase();
    void onActionCardTap(const db::Phrase& phrase);
    void onSelectAnswer(const core::Answer& answer);
    void onToggleAnswerSelection(const core::Answer& answer);
    void clearSelection();
    // The history's row of the first of `answers` listed (the row count when
    // none is).
    int firstRowOf(const std::vector<core::Answer>& answers) const;
    // Gives the keyboard to the card of the history's row, or of its last
    // row built when fewer are.
    void focusHistoryCard(int row);
    void onQuickViewToggle(const core::Answer& answer);
    void onActionCardQuickViewToggle();
    void cancelAnswer(const core::Answer& answer);
    void unpostpone(const core::Answer& answer);
    void unpostponePhrase(const db::Phrase& phrase);
    void toggleAnswerCorrectness(const core::Answer& answer);
    void onIForgot(const core::Answer& answer);
    void onActionCardIForgot(const db::Phrase& phrase);
    void bulkCancelAnswers();
    void bulkCopyAnswers();

    // --- Dictionary lookup ---------------------------------------------------

    // A word of the last answer's text (`phraseText`) under the pointer, as
    // the panel reports it (`word` empty: none): records the word, starts
    // its lookup in the first serving dictionary and opens the dialog.
    void lookupWord(const std::string& phraseText, const std::string& word);

    // The screen's refresh (pull, refresh button, F5, Ctrl+R, Meta+R): a new
    // draw of the selected deck, which drops the action card; without a deck,
    // a new deck choice. Completes when done; never throws.
    QCoro::Task<void> refresh();

protected:
    // A route pushed over the screen (the editor, a dialog, a menu) was
    // closed: the prefetch is voided and the deck chosen again.
    void didPopNext() override;

    // DragSelectMixin: the rows of the history list.
    int dragSelectItemCount() const override;
    core::Answer dragSelectItemAt(int index) const override;
    bool dragSelectIsSelected(int index) const override;
    void dragSelectToggleItem(const core::Answer& item) override;
    std::vector<QPointer<QWidget>> dragSelectCardKeys() const override;
    Selection dragSelectSelection() const override;
    // Keeps the selection's order: answers still selected stay where they
    // were, newly selected ones follow in list order.
    void setDragSelectSelection(Selection selection) override;

private:
    // The screen's lifetime and the deck shown now, for an action to check
    // after each of its waits.
    using DeckWatch = StillOn<std::optional<std::string>>;

    QCoro::Task<void> loadRepeatOptions();
    QCoro::Task<void> saveRepeatOptions(bool showInput);
    QCoro::Task<void> selectDeck();
    QCoro::Task<bool> loadPhraseIfNone(std::string deckUuid);
    // Reads the kept current phrase `phraseUuid` of `deckUuid` again, as
    // another screen may have edited, moved or deleted it: an edited one is
    // shown as stored; one deleted or now in another deck is dropped and the
    // deck loaded anew, and then the answer is true. A failed read keeps the
    // phrase (a warning).
    QCoro::Task<bool> readKeptPhraseAgain(std::string deckUuid, std::string phraseUuid);
    QCoro::Task<void> loadDeckData(std::string deckUuid, std::optional<RepeatActionCard> actionCard = std::nullopt,
                                   std::optional<std::string> justAnsweredPhraseUuid = std::nullopt,
                                   std::optional<std::vector<db::Phrase>> phrases = std::nullopt);
    QCoro::Task<void> reloadAnswers(std::string deckUuid);
    QCoro::Task<void> loadQuickStats(std::string deckUuid);
    // Grades the current phrase; started by grade() once no answer runs.
    // Once the record ends, its outcome goes to every review screen, and an
    // answer stored after the screen was left is still filed in the input
    // history and the phrase forgotten as current.
    QCoro::Task<void> gradeTask(bool correct);
    // A record of `phraseUuid` failed with `error`, which says the worker
    // holds no such phrase: a phrase deleted or moved meanwhile is dropped
    // for a new draw; one still there gets the red bar. Any other failure
    // is said at once, with nothing read first.
    QCoro::Task<void> afterPhraseGone(DeckWatch deck, std::string phraseUuid, std::string error);
    // An answer graded on another review screen (one left since) ended.
    void answerEnded(const RepeatAnswerOutcome& outcome);
    // The busy flag of the answer-changing actions, shown by the panel.
    std::function<void()> answeringChanged();
    QCoro::Task<void> fireRefill(std::string deckUuid);
    QCoro::Task<void> markLastAnswerTask(bool correct);
    QCoro::Task<void> cancelLastAnswerTask();
    QCoro::Task<void> cancelAndSkipLastAnswerTask(double hours);
    QCoro::Task<void> skipTask(double hours);
    QCoro::Task<void> refreshCurrentPhrase();

    // Which of the three editor openings runs.
    enum class EditorOpening { historyRow, currentPhrase, actionCard };
    QCoro::Task<void> openInEditor(EditorOpening opening, std::string phraseUuid);
    // What follows a confirmed undo of an answer of `phraseUuid` (panel or
    // row): the message, the history item, the card and the reloads.
    // `phraseAtStart` is the listed phrase when the undo started. `said`,
    // when set, runs once the undo is said and before the reloads that only
    // refresh what is shown (not before a full load, which draws anew).
    QCoro::Task<void> afterAnswerUndone(DeckWatch deck, BackendClientBase* client, std::string phraseUuid,
                                        std::optional<db::Phrase> phraseAtStart, std::function<void()> said = {});
    QCoro::Task<void> cancelAnswerTask(core::Answer answer);
    QCoro::Task<void> unpostponeTask(std::string phraseUuid, bool fromActionCard);
    QCoro::Task<void> toggleAnswerCorrectnessTask(core::Answer answer);
    QCoro::Task<void> iForgotTask(std::string phraseUuid, std::string text);
    QCoro::Task<void> bulkCancelAnswersTask();
    QCoro::Task<void> bulkCopyAnswersTask();
    void showPhraseNotFoundDialog();

    // Lookup (repeat_screen_lookup.cpp).
    QCoro::Task<void> refreshDictionaryContext(std::optional<std::string> deckUuid);
    // The dictionary list fetched anew while no cached dictionary serves
    // the deck; false when the screen left the deck meanwhile.
    QCoro::Task<bool> refreshDictionaryList();
    bool lacksDictionariesForSelectedDeck() const;
    // Whether a load of the dictionary list has answered for the deck shown
    // (always, without a deck): before that, an empty list means "not yet",
    // not "none".
    bool dictionariesKnown() const;
    // A lookup asked for before the dictionaries are known waits for them,
    // a load started when none runs; the latest word asked for wins.
    void keepLookup(const std::string& phraseText, const std::string& word);
    // After a dictionary-context load: the kept lookup opens the dialog
    // while the screen still shows its deck and answer and the user has
    // moved on to nothing else since; `failure` (the list
    // could not be loaded) is said instead of a dialog that would claim
    // there are none.
    void openKeptLookup(const std::optional<std::string>& failure);
    std::string lastAnswerText() const;
    QCoro::Task<void> triggerWordLookup(std::string dictionaryUuid, std::string phraseText);
    QCoro::Task<void> checkPhraseCacheOnly(std::string phraseText);
    QCoro::Task<void> ensurePhraseLookup(std::optional<std::string> dictionaryUuid);
    void setPhraseModeAwaiting(const std::string& dictionaryUuid);
    void onDictionarySelected(const dict::v1::Dictionary& dictionary, const std::string& activeQuery,
                              const std::string& phraseText);
    void onPhraseMode(const std::string& phraseText);
    void onWordMode(const std::string& phraseText);
    void onWordSelected(const std::string& key);
    void onLookupRetry(bool isPhraseMode, const std::string& phraseText);
    // Pushes a state to the dialog, when one is open.
    void pushLookupState(DictLookupState state);
    // The word-mode state of the selected dictionary.
    void refreshLookupState();
    std::optional<app::ArticleMap> selectedEntry() const;
    void recordSearchQuery(const std::string& content);

    // Sends the input-history item of an undo of `phrase` under `deckUuid`
    // through `client` (taken before the action's waits; null sends
    // nothing), then asks for the deck's history sync; neither is waited
    // for.
    void recordCancelledAnswer(BackendClientBase* client, const std::string& deckUuid, const db::Phrase& phrase);

    // Whether the screen still shows `deckUuid` (another deck may have been
    // chosen while an action waited).
    bool stillOn(const std::optional<std::string>& deckUuid) const { return m_selectedDeckUuid == deckUuid; }
    DeckWatch watchDeck() const;
    // As watchDeck, but gone also once the screen's route has left the
    // navigator (the user navigated elsewhere) while the screen waits to be
    // deleted.
    DeckWatch watchShownDeck() const;
    // Also empties the selection, closes the rows and renews the row keys.
    void setAnswers(std::vector<core::Answer> answers, std::map<std::string, db::Phrase> phrasesByUuid);
    // Takes answers the worker has undone out of the list and the last
    // answer at once, as the reload that follows will; no list asked for
    // before may bring them back.
    void dropUndoneAnswers(const std::vector<core::Answer>& undone);
    // Empties the selection, closes the rows and gives each row of
    // `m_answers` a new key, except a row that lists the answer it listed
    // in `listedBefore`.
    void clearAnswerViewState(const std::vector<core::Answer>& listedBefore = {});
    void selectDeckLanguages();
    void clearAnswerField();
    // The outcome of a load of the deck's phrases, for the panel's empty
    // state; both only while the screen still shows the deck.
    void phrasesLoaded();
    void phrasesFailed(std::string text);
    void start(QCoro::Task<void> task, const char* what);
    void buildWidgets();
    // Shows the state: header, dropdown and panel.
    void rebuild();
    // The quick statistics.
    void rebuildHeader();
    void rebuildPanel();
    void rebuildHistory();
    void rebuildOverlay();

    DecksController* m_decksController;
    RepeatController* m_repeatController;
    DictController* m_dictController;
    SettingsControllerImpl* m_settingsController;
    PhrasesController* m_phrasesController;
    const core::Clock* m_clock;
    UiTimerFactory* m_timers;
    const MonotonicClock* m_monotonicClock;
    TtsController* m_ttsController;

    // Screen state.
    std::optional<std::vector<db::Deck>> m_decks;
    std::optional<std::string> m_selectedDeckUuid;
    std::optional<std::string> m_deckLanguage;
    std::optional<std::vector<std::string>> m_deckTargetLanguages;
    std::vector<core::Answer> m_answers;
    std::map<std::string, db::Phrase> m_phrasesByUuid;
    std::optional<core::Answer> m_lastAnswer;
    std::optional<std::int64_t> m_dueCount;
    std::optional<std::int64_t> m_answeredToday;
    std::optional<RepeatActionCard> m_actionCard;
    AnswerSet m_expandedAnswers;
    bool m_actionCardExpanded = false;
    std::vector<core::Answer> m_selectedAnswers;
    std::vector<QString> m_rowKeys;
    // Numbers the row keys, so each load's rows are new ones.
    int m_nextRowKey = 0;
    std::shared_ptr<RepeatLookupCache> m_lookupCache;
    std::set<std::string> m_lookupsInFlight;
    std::set<std::string> m_failedLookups;
    std::optional<std::string> m_selectedDictionaryUuid;
    Newest m_phraseLookups;
    std::shared_ptr<DictLookupStateValue> m_lookupState;
    std::vector<dict::v1::Dictionary> m_cachedDictionaries;
    std::vector<std::string> m_dictionaryOrder;
    Newest m_dictionaryContextLoads;
    // Until the newest dictionary-context load has ended.
    bool m_loadingDictionaryContext = false;
    // The deck for which a dictionary list was last loaded.
    std::optional<std::string> m_dictionariesKnownFor;
    struct KeptLookup {
        DeckWatch deck;
        std::string phraseText;
        std::string word;
        // Whether the user has moved on to nothing else since the press.
        std::shared_ptr<const TopPageWatch> onTop;
    };
    std::optional<KeptLookup> m_keptLookup;
    bool m_refreshingDictionaries = false;
    std::unique_ptr<DeckChoice> m_deckChoice;
    RepeatPhraseCache m_cache;
    // A prefetch for the slot applies only while no full load (which fills
    // the slot itself) came since.
    Newest m_refills;
    // The grades started: a read of the current phrase applies only while
    // no grade started since it was sent.
    Newest m_grades;
    // The loads of the latest answers (and the changes shown before the
    // worker has them) and of the quick statistics: a load applies only
    // while it is the newest, since a reload no longer holds the busy flag
    // and answers may overtake one another.
    Newest m_answerLoads;
    Newest m_statsLoads;
    // The load of the typed-answer option; a toggle voids it.
    Newest m_optionLoads;
    bool m_refillInFlight = false;
    bool m_busy = false;
    bool m_showInput = false;
    bool m_deckDataLoaded = false;
    // Whether a load of the shown deck's phrases has answered, and the text
    // of its failure; "No phrases to repeat" only after one succeeded.
    bool m_phrasesAnswered = false;
    std::optional<std::string> m_phraseLoadFailure;

    // Widgets.
    ScreenShell* m_shell = nullptr;
    InfiniteScrollController* m_infiniteScroll = nullptr;
    QLabel* m_statsLabel = nullptr;
    InputToggle* m_inputToggle = nullptr;
    DeckDropdown* m_deckDropdown = nullptr;
    DeckLoadFailureView* m_deckFailureView = nullptr;
    QWidget* m_panelSlot = nullptr;
    RepeatReviewPanel* m_panel = nullptr;
    RepeatHistoryList* m_historyList = nullptr;
    QWidget* m_overlay = nullptr;
    QHBoxLayout* m_overlayRow = nullptr;
    BulkActionsPanel* m_bulkPanel = nullptr;
    DragSelectStrip* m_dragStrip = nullptr;
    GoUpButton* m_goUp = nullptr;
    std::function<QCoro::Task<void>(QWidget*, db::Phrase)> m_editPhrase;
    std::function<QCoro::Task<void>(AppNavigator*, std::optional<std::string>)> m_navigateToSearch;
};

}  // namespace mivor::ui
