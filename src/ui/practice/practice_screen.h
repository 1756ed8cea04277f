#pragma once

// The practice screen ("/practice"): a few phrases of the chosen deck with
// a task prompt; "Task done" (or a typed answer sent for evaluation), "SKIP"
// and "I forgot" move on.
//
// Flow and invariants:
// - Draws, restores and return refreshes go through the practice
//   controller; `m_loading` keeps them from overlapping. After every wait an
//   action checks that the screen still exists and still shows the deck it
//   started on; a result for a deck left behind is dropped and a draw for
//   the deck now chosen follows.
// - A failed draw, restore or refresh ends the loading, keeps the shown draw
//   and says "Failed to load practice phrases: <error>".
// - Generated-task reports carry their draw's id; only the shown draw's are
//   applied.
// - "I forgot" is one action at a time (`m_forgetting`, from before the
//   record until it failed or its draw ended; meanwhile "I forgot", "Task
//   done" and "SKIP" do nothing). Its history item and its draw name the
//   deck of its start; when another deck was chosen meanwhile it draws
//   nothing. Chosen from a card's menu, whose close starts the return
//   refresh, its draw runs once that refresh has ended.
// - Leaving hands the shown draw and both pages to the controller, which
//   restores them on the next entry when the worker confirms the phrases;
//   a draw under way when the user left replaces them once it ends. An "I
//   forgot" stored after the user left sends its history item and makes
//   the controller forget the handed draw, so the next entry draws anew;
//   until it is stored, the next entry waits (the controller's entry hold).
//
// Interface thread only.

#include "core/clock.h"
#include "database/rows/deck.h"
#include "database/rows/phrase.h"
#include "ui/controllers/practice_session.h"
#include "ui/foundation/screen_action.h"
#include "ui/navigation/route_subscriber_mixin.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QToolButton;

namespace mivor::ui {

class AppNavigator;
class DeckDropdown;
class DeckLoadFailureView;
class DeckChoice;
class DecksController;
class InputToggle;
class MonotonicClock;
class PhrasesController;
class PracticeController;
class PracticePageController;
class PracticeReviewPanel;
class RouteObserver;
class ScreenShell;
class SettingsControllerImpl;
class UiTimerFactory;

namespace practice_texts {
inline constexpr const char* kTitle = "Practice";
inline constexpr const char* kHelpText =
    "Practice helps you use your learnt phrases actively. You are shown a learnt phrase and asked to imagine a "
    "situation where you could use it.";
inline constexpr const char* kLoadPhrasesFailed = "Failed to load practice phrases: ";
inline constexpr const char* kRecordFailed = "Failed to record answer: ";
inline constexpr const char* kSaveOptionsFailed = "Failed to save practice options: ";
inline constexpr const char* kLoadOptionsFailed = "Failed to load practice options: ";
inline constexpr const char* kSaveRangeFailed = "Failed to save phrase range: ";
inline constexpr const char* kSaveLanguageFailed = "Failed to save task language: ";
}  // namespace practice_texts

// What the screen is built from. The four controllers are required and must
// outlive the screen.
struct PracticeScreenDependencies {
    DecksController* decksController = nullptr;
    SettingsControllerImpl* settingsController = nullptr;
    PracticeController* practiceController = nullptr;
    PhrasesController* phrasesController = nullptr;
    // Null: the screen hears no routes.
    RouteObserver* routeObserver = nullptr;
    // Opens the phrase editor; may be empty.
    std::function<QCoro::Task<void>(QWidget* context, db::Phrase phrase)> editPhrase;
    // Opens the search; may be empty.
    std::function<QCoro::Task<void>(AppNavigator* navigator, std::optional<std::string> initialQuery)>
        navigateToSearch;
    // Stamps "I forgot" answers and history items; null: the system clock.
    const core::Clock* clock = nullptr;
    // The panel's grey delay and texts in tests; null: real timers.
    UiTimerFactory* timers = nullptr;
    // Times how long a draw's cards have been shown before "I forgot"
    // records (tests); null: the system's steady clock.
    const MonotonicClock* monotonicClock = nullptr;
    std::string databasePath;
};

class PracticeScreen : public QWidget, public RouteSubscriberMixin {
    Q_OBJECT

public:
    explicit PracticeScreen(PracticeScreenDependencies dependencies, QWidget* parent = nullptr);
    // Hands the shown draw to the controller and removes its callbacks.
    ~PracticeScreen() override;

    // --- What the screen shows --------------------------------------------------
    PracticeReviewPanel* panel() const { return m_panel; }
    DeckDropdown* deckDropdown() const { return m_deckDropdown; }
    DeckLoadFailureView* deckLoadFailureView() const { return m_deckFailureView; }
    InputToggle* inputToggle() const { return m_inputToggle; }
    QToolButton* optionsButton() const { return m_optionsButton; }
    ScreenShell* shell() const { return m_shell; }
    const std::optional<std::vector<db::Phrase>>& phrases() const { return m_phrases; }
    const std::optional<std::vector<TaskPlaque>>& plaques() const { return m_plaques; }
    int taskPage() const { return m_taskPage; }
    int phrasePage() const { return m_phrasePage; }
    bool loading() const { return m_loading; }
    bool canAct() const;
    bool quickView() const { return m_quickView; }
    bool llmPermitted() const { return m_llmPermitted; }
    bool showInput() const { return m_showInput; }
    bool showGear() const { return m_showGear; }
    const std::optional<std::string>& selectedDeckUuid() const { return m_selectedDeckUuid; }
    // How many draws (new or restored) the screen has shown.
    int drawsShown() const { return m_drawsShown; }

    // --- Actions ----------------------------------------------------------------
    // Each returns at once; the work goes on without being waited for. The
    // first four return whether they started it: a draw, the evaluation,
    // the record of "I forgot".
    bool taskDone();
    bool skip();
    bool iForgot();
    bool submitForEvaluation();
    void changeDeck(const std::string& deckUuid);
    void toggleInput();
    void toggleQuickView();
    void regenerateAiTask();
    void openOptions();
    // The shell's refresh and "Try again": the deck choice again while no
    // deck is chosen, else a new draw. Completes when done; never throws.
    QCoro::Task<void> refresh();

protected:
    // A route over the screen was closed: the shown phrases are refetched.
    void didPopNext() override;

private:
    using DeckWatch = StillOn<std::optional<std::string>>;
    DeckWatch watchDeck() const;
    std::optional<db::Deck> deckOf(const std::optional<std::string>& deckUuid) const;

    QCoro::Task<void> loadPracticeOptions();
    QCoro::Task<void> recheckLlmPermission();
    QCoro::Task<void> recheckGearVisibility();
    QCoro::Task<void> selectDeck();
    // The loads of the shown draw, each run by runLoad: restoring or drawing
    // on entry, the next draw, and the refetch after a route over the screen
    // closed.
    QCoro::Task<void> resolveOnEntry(std::string deckUuid);
    QCoro::Task<void> drawNext(std::string deckUuid);
    QCoro::Task<void> refreshAfterReturn();
    QCoro::Task<void> forgot(db::Phrase phrase, std::string deckUuid);
    QCoro::Task<void> forgotDraw(std::string deckUuid);
    QCoro::Task<void> saveOptions(bool showInput);
    QCoro::Task<void> openOptionsTask();
    QCoro::Task<void> evaluationTask(db::Deck deck, bool generated, std::string task, std::string answer);
    QCoro::Task<void> recordForgotInDialog(db::Phrase phrase);
    QCoro::Task<void> savePhraseRange(db::Deck deck, std::int64_t min, std::int64_t max);
    QCoro::Task<void> saveTaskLanguage(std::string deckUuid, std::string language);

    // What follows a load once it has let go of the screen.
    enum class AfterLoad { nothing, drawChosenDeck, drawAgainUnlessForgetting };
    // A load's work on its deck: it shows the outcome (a failure in the red
    // bar) and says what follows.
    using LoadStep = QCoro::Task<AfterLoad> (PracticeScreen::*)(db::Deck deck);
    // One load at a time holds the screen (`m_loading`, in a BusyScope):
    // nothing while another holds it; when `deckUuid` is not listed the load
    // ends at once. Once the step has answered and the flag is down, the
    // screen is redrawn, the draw an "I forgot" left waiting for the load
    // starts, and then what the step asked for: a draw for the deck chosen
    // meanwhile (when the step's deck is no longer the chosen one), or a new
    // draw of the step's deck unless an "I forgot" is running.
    QCoro::Task<void> runLoad(std::optional<std::string> deckUuid, LoadStep step);
    QCoro::Task<AfterLoad> resolveStep(db::Deck deck);
    QCoro::Task<AfterLoad> drawStep(db::Deck deck);
    QCoro::Task<AfterLoad> refreshStep(db::Deck deck);
    void showDraw(std::vector<db::Phrase> phrases, std::vector<TaskPlaque> plaques, std::int64_t drawId,
                  int taskPage, int phrasePage);
    void clearAnswer();
    void onAiTask(std::int64_t drawId, std::optional<std::string> task);
    void start(QCoro::Task<void> task, const char* what);
    void buildWidgets();
    void rebuild();

    DecksController* m_decksController;
    SettingsControllerImpl* m_settingsController;
    PracticeController* m_practiceController;
    PhrasesController* m_phrasesController;
    std::function<QCoro::Task<void>(QWidget*, db::Phrase)> m_editPhrase;
    std::function<QCoro::Task<void>(AppNavigator*, std::optional<std::string>)> m_navigateToSearch;
    const core::Clock* m_clock;
    UiTimerFactory* m_timers;
    const MonotonicClock* m_monotonicClock;

    std::optional<std::vector<db::Phrase>> m_phrases;
    std::optional<std::vector<TaskPlaque>> m_plaques;
    std::int64_t m_drawId = 0;
    int m_drawsShown = 0;
    std::shared_ptr<PracticePageController> m_taskPageController;
    std::shared_ptr<PracticePageController> m_phrasePageController;
    int m_taskPage = 0;
    int m_phrasePage = 0;
    bool m_quickView = false;
    bool m_loading = false;
    std::optional<std::vector<db::Deck>> m_decks;
    std::optional<std::string> m_selectedDeckUuid;
    bool m_showGear = false;
    bool m_llmPermitted = false;
    bool m_showInput = false;
    // The options dialog is being prepared or is open.
    bool m_optionsOpening = false;
    // The user has flipped the typing toggle since the screen opened.
    bool m_inputToggled = false;
    bool m_forgetting = false;
    // The deck whose "I forgot" draw waits for the running load to end.
    std::optional<std::string> m_forgotDrawAfterLoad;
    std::unique_ptr<DeckChoice> m_deckChoice;

    ScreenShell* m_shell = nullptr;
    QToolButton* m_optionsButton = nullptr;
    InputToggle* m_inputToggle = nullptr;
    DeckDropdown* m_deckDropdown = nullptr;
    DeckLoadFailureView* m_deckFailureView = nullptr;
    PracticeReviewPanel* m_panel = nullptr;
};

}  // namespace mivor::ui
