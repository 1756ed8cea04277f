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
//   guarded by one busy flag, set before the first wait; skip is not.
// - After every wait an action stops when the screen is gone or another deck
//   was chosen meanwhile, so work for a deck left behind never lands on the
//   deck now shown; history items carry the deck the action started on.
// - The current phrase, the deck of the last full load and the last action
//   card outlive the screen (CurrentChallenge, RepeatScreenStore): entered
//   again on the same deck, the screen shows the same phrase without a new
//   draw.
// - Answer times are UTC microseconds from the screen's clock, carried
//   unchanged to the worker, which matches answers by their exact time.
//
// Interface thread only.

#include "core/answer_history.h"
#include "core/clock.h"
#include "database/rows/deck.h"
#include "database/rows/phrase.h"
#include "ui/foundation/screen_action.h"
#include "ui/navigation/route_subscriber_mixin.h"
#include "ui/repeat/repeat_action_card.h"
#include "ui/repeat/repeat_phrase_cache.h"
#include "ui/repeat/repeat_screen_store.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;

namespace mivor::ui {

class BackendClientBase;
class DeckDropdown;
class DeckLoadFailureView;
class DeckSelector;
class DecksController;
class DictController;
class InfiniteScrollController;
class InputToggle;
class PhrasesController;
class RepeatController;
class RepeatReviewPanel;
class RouteObserver;
class ScreenShell;
class SettingsControllerImpl;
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
    // The database file, named by the deck list's failure while the database
    // has never opened; empty: not named.
    std::string databasePath;
    // Reads the last answer aloud; stopped when the screen ends. Null: no
    // speech. Must outlive the screen.
    TtsController* ttsController = nullptr;
};

class RepeatScreen : public QWidget, public RouteSubscriberMixin {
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

    const std::optional<std::vector<db::Deck>>& decks() const { return m_decks; }
    const std::optional<std::string>& selectedDeckUuid() const { return m_selectedDeckUuid; }
    const std::vector<core::Answer>& answers() const { return m_answers; }
    const std::optional<core::Answer>& lastAnswer() const { return m_lastAnswer; }
    const std::optional<RepeatActionCard>& actionCard() const { return m_actionCard; }
    const RepeatPhraseCache& phraseCache() const { return m_cache; }
    bool busy() const { return m_busy; }
    bool showInput() const { return m_showInput; }
    bool deckDataLoaded() const { return m_deckDataLoaded; }
    // The text the panel shows for the last failed load of the deck's
    // phrases; absent once a load succeeds or another deck is chosen.
    const std::optional<std::string>& phraseLoadFailure() const { return m_phraseLoadFailure; }

    // --- Actions (what the panel, the header and the frame call) -------------
    // Each returns at once; the work goes on without being waited for.

    void grade(bool correct);
    void markLastAnswer(bool correct);
    void skip(double hours);
    void cancelLastAnswer();
    void cancelAndSkipLastAnswer(double hours);
    // The deck chosen in the header's dropdown.
    void changeDeck(const std::string& deckUuid);
    // Flips the typed-answer mode and saves it.
    void toggleInput();

    // The screen's refresh (pull, refresh button, F5, Ctrl+R, Meta+R): a new
    // draw of the selected deck, which drops the action card; without a deck,
    // a new deck choice. Completes when done; never throws.
    QCoro::Task<void> refresh();

protected:
    // A route pushed over the screen (the editor, a dialog, a menu) was
    // closed: the prefetch is voided and the deck chosen again.
    void didPopNext() override;

private:
    QCoro::Task<void> loadRepeatOptions();
    QCoro::Task<void> saveRepeatOptions(bool showInput);
    QCoro::Task<void> selectDeck();
    QCoro::Task<bool> loadPhraseIfNone(std::string deckUuid);
    QCoro::Task<void> loadDeckData(std::string deckUuid, std::optional<RepeatActionCard> actionCard = std::nullopt,
                                   std::optional<std::string> justAnsweredPhraseUuid = std::nullopt,
                                   std::optional<std::vector<db::Phrase>> phrases = std::nullopt);
    QCoro::Task<void> reloadAnswers(std::string deckUuid);
    QCoro::Task<void> loadQuickStats(std::string deckUuid);
    QCoro::Task<void> gradeTask(bool correct);
    QCoro::Task<void> fireRefill(std::string deckUuid);
    QCoro::Task<void> markLastAnswerTask(bool correct);
    QCoro::Task<void> cancelLastAnswerTask();
    QCoro::Task<void> cancelAndSkipLastAnswerTask(double hours);
    QCoro::Task<void> skipTask(double hours);
    QCoro::Task<void> refreshCurrentPhrase();

    // Sends the input-history item of an answer or an undo of `phrase`
    // under `deckUuid` through `client` (taken before the action's waits;
    // null sends nothing), then asks for the deck's history sync; neither is
    // waited for.
    void recordAnswered(BackendClientBase* client, const std::string& deckUuid, const db::Phrase& phrase);
    void recordCancelledAnswer(BackendClientBase* client, const std::string& deckUuid, const db::Phrase& phrase);

    // Whether the screen still shows `deckUuid` (another deck may have been
    // chosen while an action waited).
    bool stillOn(const std::optional<std::string>& deckUuid) const { return m_selectedDeckUuid == deckUuid; }
    // The screen's lifetime and the deck shown now, for an action to check
    // after each of its waits.
    using DeckWatch = StillOn<std::optional<std::string>>;
    DeckWatch watchDeck() const;
    void setAnswers(std::vector<core::Answer> answers, std::map<std::string, db::Phrase> phrasesByUuid);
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
    void rebuildPanel();

    DecksController* m_decksController;
    RepeatController* m_repeatController;
    SettingsControllerImpl* m_settingsController;
    PhrasesController* m_phrasesController;
    const core::Clock* m_clock;
    UiTimerFactory* m_timers;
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
    std::optional<RepeatLookupCache> m_lookupCache;
    std::set<std::string> m_lookupsInFlight;
    std::set<std::string> m_failedLookups;
    std::unique_ptr<DeckSelector> m_deckSelector;
    RepeatPhraseCache m_cache;
    int m_refillGeneration = 0;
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
};

}  // namespace mivor::ui
