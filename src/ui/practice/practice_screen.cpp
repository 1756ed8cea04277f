// The practice screen's state and flow. Each action is a coroutine started
// without being waited for; it awaits the controllers through attempt() and,
// after each wait, asks the StillOn taken at its start whether the screen
// still exists and still shows the deck it started on.

#include "ui/practice/practice_screen.h"

#include "application/workers/dto/history_dto.h"
#include "core/app_logger.h"
#include "core/white_space.h"
#include "ui/common/deck_languages.h"
#include "ui/common/guarded_start.h"
#include "ui/common/input_toggle.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/practice_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_selector.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/decks_common/deck_load_failure_view.h"
#include "ui/decks_common/deck_choice.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/opener_button.h"
#include "ui/input_history/history_item_sender.h"
#include "ui/navigation/navigation_icons.h"
#include "ui/practice/practice_evaluation_dialog.h"
#include "ui/practice/practice_pager.h"
#include "ui/practice/practice_review_panel.h"
#include "ui/practice/practice_settings_dialog.h"
#include "ui/shell/screen_shell.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace mivor::ui {
namespace {

// The named logger that this file's warnings go to; logPracticeWarning is its only user.
constexpr const char* kPracticeScreenLogger = "main";

// Logs what the user is not shown in the red bar: loadPracticeOptions uses it when the stored
// options fail to load, and the toggle keeps its default.
void logPracticeWarning(const std::string& message) {
    core::AppLogger::logNamed(kPracticeScreenLogger, core::LogLevel::warning, message);
}

}  // namespace

// Stores the dependencies, falling back to the system clock when none is given, and hooks the
// controller's generated-task callbacks. It builds the widgets, creates the deck choice bound to
// this screen's list, chosen uuid and dropdown, and draws once. Then it starts four coroutines
// without waiting for them; they may answer in any order, and each redraws on its own.
PracticeScreen::PracticeScreen(PracticeScreenDependencies dependencies, QWidget* parent)
    : QWidget(parent),
      RouteSubscriberMixin(this, dependencies.routeObserver),
      m_decksController(dependencies.decksController),
      m_settingsController(dependencies.settingsController),
      m_practiceController(dependencies.practiceController),
      m_phrasesController(dependencies.phrasesController),
      m_editPhrase(std::move(dependencies.editPhrase)),
      m_navigateToSearch(std::move(dependencies.navigateToSearch)),
      m_clock(dependencies.clock != nullptr ? dependencies.clock : &core::systemClock()),
      m_timers(dependencies.timers),
      m_monotonicClock(dependencies.monotonicClock) {
    setObjectName(QStringLiteral("practiceScreen"));
    // The callbacks capture this; the destructor clears both, so the controller is left with no
    // callback into a destroyed screen. A failed generation arrives as nullopt, which onAiTask
    // turns into a failed plaque.
    m_practiceController->setOnAiTaskReady(
        [this](std::int64_t drawId, const std::string& task) { onAiTask(drawId, task); });
    m_practiceController->setOnAiTaskFailed([this](std::int64_t drawId) { onAiTask(drawId, std::nullopt); });
    // The widgets must exist before DeckChoice is made, since it is handed m_deckDropdown, and
    // before rebuild, which dereferences every widget pointer.
    buildWidgets();
    // DeckChoice writes m_decks and m_selectedDeckUuid through these pointers and calls rebuild
    // when its state changes. m_deckChoice is declared after both, so it is destroyed before them.
    m_deckChoice = std::make_unique<DeckChoice>(
        *m_decksController, *m_settingsController,
        DeckChoice::Screen{this, &m_decks, &m_selectedDeckUuid, m_deckDropdown, [this] { rebuild(); }, {}},
        std::move(dependencies.databasePath));
    // The first draw comes before anything has loaded: m_decks is empty, so the panel shows
    // loading and the failure view gets whatever DeckChoice reports.
    rebuild();
    start(loadPracticeOptions(), "Loading the practice options failed");
    start(recheckLlmPermission(), "Checking the AI permission failed");
    // This draws only when the choice reports a change and carries a uuid; resolveOnEntry then
    // restores or draws for that deck.
    start(selectDeck(), "Choosing the deck failed");
    start(recheckGearVisibility(), "Checking the practice options failed");
}

// Clears the callbacks first, so a generation that ends during teardown is not delivered. Then it
// hands over the phrases, plaques and both page numbers that the next entry restores.
PracticeScreen::~PracticeScreen() {
    m_practiceController->setOnAiTaskReady({});
    m_practiceController->setOnAiTaskFailed({});
    if (m_forgotDrawAfterLoad) {
        // "I forgot" is stored and its draw was still to come: the shown
        // draw is one the user has moved on from, and the next entry draws
        // anew.
        m_practiceController->rememberOnLeave({}, {}, 0, 0);
        return;
    }
    // value_or hands over empty lists when no draw is shown, for example after changeDeck reset
    // the draw and before the new one arrived.
    m_practiceController->rememberOnLeave(m_phrases.value_or(std::vector<db::Phrase>{}),
                                          m_plaques.value_or(std::vector<TaskPlaque>{}), m_taskPage, m_phrasePage);
}

// Every action that is not waited for passes through here, with a text naming it;
// startScreenAction carries it out.
void PracticeScreen::start(QCoro::Task<void> task, const char* what) {
    startScreenAction(std::move(task), what);
}

// The getter reads m_selectedDeckUuid each time it is called, not when the watch is made, so a
// later check sees the deck chosen by then.
PracticeScreen::DeckWatch PracticeScreen::watchDeck() const {
    return DeckWatch(ScreenLifetime(this), [this] { return m_selectedDeckUuid; });
}

// Searches the loaded list by uuid. It gives nullopt while the list has not loaded, when no deck
// is chosen, or when the uuid is not listed. The deck is returned by value, so callers can keep it
// across waits.
std::optional<db::Deck> PracticeScreen::deckOf(const std::optional<std::string>& deckUuid) const {
    if (!m_decks || !deckUuid) {
        return std::nullopt;
    }
    for (const db::Deck& deck : *m_decks) {
        if (deck.deckUuid == *deckUuid) {
            return deck;
        }
    }
    return std::nullopt;
}

bool PracticeScreen::canAct() const {
    return m_phrases && !m_phrases->empty() && !m_loading && !m_forgetting;
}

// --- Widgets -------------------------------------------------------------------

void PracticeScreen::buildWidgets() {
    // The header row has three cells with equal stretch: the options button on the left, the input
    // toggle in the centre and the deck dropdown on the right.
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("practiceHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);

    m_optionsButton = new QToolButton(header);
    m_optionsButton->setObjectName(QStringLiteral("practice_settings_button"));
    m_optionsButton->setIcon(navigationIcon(NavigationGlyph::settings));
    m_optionsButton->setToolTip(tr("Practice options"));
    m_optionsButton->setAccessibleName(tr("Practice options"));
    m_optionsButton->setAutoRaise(true);
    m_optionsButton->setFocusPolicy(Qt::TabFocus);
    markOpensOnly(*m_optionsButton);
    connect(m_optionsButton, &QToolButton::clicked, this, [this] { openOptions(); });
    // The button is wrapped in its own row with a trailing stretch, so it sits at the left edge
    // while its cell takes a third of the width.
    auto* left = new QWidget(header);
    auto* leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->addWidget(m_optionsButton);
    leftRow->addStretch(1);
    row->addWidget(left, 1);

    // The toggle starts from the current m_showInput; after that, rebuild keeps it in step through
    // setActive.
    m_inputToggle = new InputToggle(
        m_showInput, [this] { toggleInput(); }, header);
    m_inputToggle->setObjectName(QStringLiteral("practiceInputToggle"));
    m_inputToggle->setToolTip(tr("Toggle typing input"));
    row->addWidget(m_inputToggle, 1, Qt::AlignCenter);

    // A pick from the dropdown goes to changeDeck, which resets the shown draw and draws for the
    // new deck.
    m_deckDropdown = new DeckDropdown(
        m_decks, m_selectedDeckUuid, [this](const std::string& deckUuid) { changeDeck(deckUuid); }, {}, header);
    m_deckDropdown->setObjectName(QStringLiteral("deckDropdown"));
    row->addWidget(m_deckDropdown, 1, Qt::AlignRight | Qt::AlignVCenter);

    // "Try again" runs the same refresh as the shell. With no chosen deck, that reruns the deck
    // choice.
    m_deckFailureView = new DeckLoadFailureView([this] { start(refresh(), "Refreshing failed"); });
    m_deckFailureView->setFocusHeir(*m_deckDropdown);

    // The panel gets no parent here; it is placed through the shell's children below.
    m_panel = new PracticeReviewPanel(m_timers, nullptr, m_monotonicClock);

    ScreenShellOptions options;
    options.title = QString::fromUtf8(practice_texts::kTitle);
    options.helpText = QString::fromUtf8(practice_texts::kHelpText);
    options.children = {header, m_deckFailureView, m_panel};
    // Unlike the start calls, the task is returned, so the shell can wait for the refresh to
    // complete.
    options.onRefresh = [this] { return refresh(); };
    options.topPadding = 5;
    m_shell = new ScreenShell(std::move(options), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_shell);
}

// Pushes the whole screen state into the widgets on every call and keeps none of its own, so every
// change of state elsewhere is followed by a call here. The panel's callbacks are made anew each
// time.
void PracticeScreen::rebuild() {
    m_optionsButton->setVisible(m_showGear);
    m_inputToggle->setVisible(m_llmPermitted);
    m_inputToggle->setActive(m_showInput);
    m_deckDropdown->setSelectedUuid(m_selectedDeckUuid);
    // While DeckChoice reports a failure, the panel is hidden and the failure view shows the
    // failure in its place.
    const std::optional<DeckLoadFailure> deckFailure = m_deckChoice->failure();
    m_deckDropdown->setLoadFailed(deckFailure.has_value());
    m_deckFailureView->setFailure(deckFailure);
    m_panel->setVisible(!deckFailure.has_value());

    const bool hasPhrases = m_phrases && !m_phrases->empty();
    PracticeReviewPanelFields fields;
    fields.phrases = m_phrases.value_or(std::vector<db::Phrase>{});
    // m_drawsShown changes only in showDraw, so this value differs between two draws even when
    // their phrases are equal.
    fields.draw = m_drawsShown;
    fields.phrasePageController = m_phrasePageController;
    fields.phrasePage = m_phrasePage;
    // Loading shows while the deck list is missing, or while a load holds the screen and nothing
    // is shown. A refresh over a shown draw keeps that draw visible.
    fields.loading = !m_decks || (m_loading && !hasPhrases);
    fields.deckUuid = m_selectedDeckUuid;
    fields.quickView = m_quickView;
    fields.canAct = canAct();
    fields.taskPageController = m_taskPageController;
    fields.plaques = m_plaques.value_or(std::vector<TaskPlaque>{});
    fields.onToggleQuickView = [this] { toggleQuickView(); };
    fields.onTaskDone = [this] { return taskDone(); };
    fields.onIForgot = [this] { return iForgot(); };
    fields.onSkip = [this] { return skip(); };
    if (m_editPhrase) {
        fields.onOpenPhrase = [this](QWidget* context, const db::Phrase& phrase) {
            start(m_editPhrase(context, phrase), "Opening the phrase failed");
        };
    }
    fields.onSubmitAnswer = [this] { submitForEvaluation(); };
    // A negative task page reads plaque 0; a page past the end leaves aiTaskNotReady at its
    // default.
    const std::size_t page = static_cast<std::size_t>(std::max(0, m_taskPage));
    if (m_plaques && page < m_plaques->size()) {
        const auto* ai = std::get_if<AiTaskPlaque>(&(*m_plaques)[page]);
        fields.aiTaskNotReady = ai != nullptr && ai->status() != AiTaskStatus::ready;
    }
    // m_showInput can be true while the toggle is hidden, so the input shows only when the AI is
    // also permitted.
    fields.showInput = m_llmPermitted && m_showInput;
    fields.onRegenerateAiTask = [this] { regenerateAiTask(); };
    if (m_navigateToSearch) {
        fields.onOpenSearch = [this](AppNavigator* navigator, const std::string& query) {
            start(m_navigateToSearch(navigator, query), "Opening the search failed");
        };
    }
    // The task page decides aiTaskNotReady, so a change needs a redraw; a report of the same page
    // redraws nothing.
    fields.onTaskPageChanged = [this](int taskPage) {
        if (taskPage != m_taskPage) {
            m_taskPage = taskPage;
            rebuild();
        }
    };
    // The phrase page is only recorded. The next rebuild, iForgot and the destructor's hand-over
    // read it.
    fields.onPhrasePageChanged = [this](int phrasePage) { m_phrasePage = phrasePage; };
    m_panel->setFields(std::move(fields));
}

void PracticeScreen::clearAnswer() {
    m_panel->answerField()->clear();
    m_panel->answerField()->clearFocus();
}

// --- Generated tasks ------------------------------------------------------------

void PracticeScreen::onAiTask(std::int64_t drawId, std::optional<std::string> task) {
    // A result for another draw (an earlier one, another deck's) is dropped.
    if (drawId != m_drawId || !m_plaques || m_plaques->empty()) {
        return;
    }
    // The moved-out list comes back from withFirstPlaque and is assigned again; nullopt becomes a
    // failed plaque.
    m_plaques = withFirstPlaque(std::move(*m_plaques), task ? AiTaskPlaque::ready(std::move(*task))
                                                            : AiTaskPlaque::failed());
    rebuild();
}

// Needs a shown draw, a plaque and a chosen deck that is still listed. The plaque is marked
// loading and redrawn before the request, so the panel shows it at once. The answer returns
// through onAiTask under the same m_drawId.
void PracticeScreen::regenerateAiTask() {
    const std::optional<db::Deck> deck = deckOf(m_selectedDeckUuid);
    if (!m_phrases || !m_plaques || m_plaques->empty() || !deck) {
        return;
    }
    m_plaques = withFirstPlaque(std::move(*m_plaques), AiTaskPlaque::loading());
    rebuild();
    m_practiceController->regenerateAiTask(*m_phrases, *deck, m_drawId);
}

// --- Options, permission, options button -------------------------------------------

QCoro::Task<void> PracticeScreen::loadPracticeOptions() {
    // attempt wraps the controller's answer in a Result. The failure branch only logs and touches
    // no member, so it runs even if the screen is gone.
    const ScreenLifetime screen(this);
    auto loading = attempt(m_practiceController->loadOptions());
    const Result<db::PracticeOptions> options = co_await loading;
    if (!options) {
        logPracticeWarning(practice_texts::kLoadOptionsFailed + options.error());
        co_return;
    }
    // A toggle the user made meanwhile is theirs: the stored value the
    // answer carries is older.
    if (!screen.alive() || m_inputToggled) {
        co_return;
    }
    m_showInput = options.value().showInput;
    rebuild();
}

// Awaited without attempt: the answer is a plain bool. It runs at construction and on each
// refresh; while it is false, the toggle and the typed input stay hidden.
QCoro::Task<void> PracticeScreen::recheckLlmPermission() {
    const ScreenLifetime screen(this);
    auto checking = m_practiceController->checkLlmPermission();
    const bool permitted = co_await checking;
    if (!screen.alive()) {
        co_return;
    }
    m_llmPermitted = permitted;
    rebuild();
}

// The gear shows only when at least one option is available: a count of 0 hides it. It is
// rechecked on a deck change and on refresh.
QCoro::Task<void> PracticeScreen::recheckGearVisibility() {
    const ScreenLifetime screen(this);
    auto counting = m_practiceController->countAvailableSettingsOptions();
    const int count = co_await counting;
    if (!screen.alive()) {
        co_return;
    }
    m_showGear = count > 0;
    rebuild();
}

// m_inputToggled is set first, so an options load that is still running will not overwrite the
// user's choice.
void PracticeScreen::toggleInput() {
    m_inputToggled = true;
    m_showInput = !m_showInput;
    rebuild();
    if (m_showInput) {
        // The zero-delay timer is bound to the field, so the focus call is dropped if the field is
        // destroyed first.
        QTimer::singleShot(0, m_panel->answerField(), [field = m_panel->answerField()] {
            field->setFocus(Qt::OtherFocusReason);
        });
    } else {
        m_panel->answerField()->clearFocus();
    }
    // The save is not waited for. A failure shows in the red bar, but the toggle stays as the user
    // set it.
    start(saveOptions(m_showInput), "Saving the practice options failed");
}

QCoro::Task<void> PracticeScreen::saveOptions(bool showInput) {
    const ScreenLifetime screen(this);
    db::PracticeOptions options;
    options.showInput = showInput;
    auto saving = attempt(m_practiceController->saveOptions(options));
    const Result<void> saved = co_await saving;
    // Without a failure, or once the screen is gone, nothing follows the save.
    if (screen.alive() && !saved) {
        showActionError(practice_texts::kSaveOptionsFailed + saved.error());
    }
}

// --- Deck choice, draws --------------------------------------------------------------

QCoro::Task<void> PracticeScreen::selectDeck() {
    auto choosing = m_deckChoice->choose();
    const std::optional<DeckSelectorResult> result = co_await choosing;
    // Loads only when the result reports a change and carries a uuid; otherwise nothing is drawn
    // here.
    if (result && result->changed && result->selectedUuid) {
        auto resolving = resolveOnEntry(*result->selectedUuid);
        co_await resolving;
    }
}

// Installs a draw but does not redraw: runLoad calls rebuild once its busy flag is down. New page
// controllers are made at the given pages, so both pagers start there.
void PracticeScreen::showDraw(std::vector<db::Phrase> phrases, std::vector<TaskPlaque> plaques, std::int64_t drawId,
                              int taskPage, int phrasePage) {
    m_phrases = std::move(phrases);
    m_plaques = std::move(plaques);
    m_drawId = drawId;
    ++m_drawsShown;
    m_taskPage = taskPage;
    m_phrasePage = phrasePage;
    m_taskPageController = std::make_shared<PracticePageController>(taskPage);
    m_phrasePageController = std::make_shared<PracticePageController>(phrasePage);
}

// A load started while another holds the screen is dropped, not queued. A running step notices a
// deck change and returns drawChosenDeck, so the newly chosen deck still gets its draw.
QCoro::Task<void> PracticeScreen::runLoad(std::optional<std::string> deckUuid, LoadStep step) {
    if (m_loading) {
        co_return;
    }
    const ScreenLifetime screen(this);
    AfterLoad after = AfterLoad::nothing;
    std::string loadedDeckUuid;
    {
        // The flag is set only inside this block. Its end lowers the flag before the follow-up
        // below, so the drawNext there passes the guard at the top.
        const BusyScope loading(screen, m_loading);
        const std::optional<db::Deck> deck = deckOf(deckUuid);
        if (deck) {
            // Redraws before the first wait, so canAct is already false and the buttons stop
            // acting.
            rebuild();
            loadedDeckUuid = deck->deckUuid;
            auto stepping = (this->*step)(*deck);
            after = co_await stepping;
            // When the screen is gone, this returns before any member is touched again.
            if (!screen.alive()) {
                co_return;
            }
        }
    }
    // For example, if drawStep started for deck A and B is now chosen, the step returns
    // drawChosenDeck: the screen is redrawn and drawNext(B) runs with the flag down.
    rebuild();
    if (m_forgotDrawAfterLoad) {
        std::string forgotDeckUuid = std::move(*m_forgotDrawAfterLoad);
        m_forgotDrawAfterLoad.reset();
        start(forgotDraw(std::move(forgotDeckUuid)), "Drawing after I forgot failed");
    }
    switch (after) {
        case AfterLoad::nothing:
            break;
        case AfterLoad::drawChosenDeck:
            if (m_selectedDeckUuid) {
                auto drawing = drawNext(*m_selectedDeckUuid);
                co_await drawing;
            }
            break;
        case AfterLoad::drawAgainUnlessForgetting:
            if (!m_forgetting) {
                auto drawing = drawNext(loadedDeckUuid);
                co_await drawing;
            }
            break;
    }
}

QCoro::Task<void> PracticeScreen::resolveOnEntry(std::string deckUuid) {
    // The three loads differ only in the step that runLoad calls.
    return runLoad(std::move(deckUuid), &PracticeScreen::resolveStep);
}

QCoro::Task<void> PracticeScreen::drawNext(std::string deckUuid) {
    return runLoad(std::move(deckUuid), &PracticeScreen::drawStep);
}

QCoro::Task<void> PracticeScreen::refreshAfterReturn() {
    // Uses the deck chosen at the start. With none, deckOf gives nullopt and runLoad ends without
    // a step.
    return runLoad(m_selectedDeckUuid, &PracticeScreen::refreshStep);
}

QCoro::Task<PracticeScreen::AfterLoad> PracticeScreen::resolveStep(db::Deck deck) {
    const ScreenLifetime screen(this);
    auto resolving = attempt(m_practiceController->resolveOnEntry(deck));
    Result<std::optional<PracticeResolveResult>> result = co_await resolving;
    if (!screen.alive()) {
        co_return AfterLoad::nothing;
    }
    // The error check comes before the deck check, so a failure shows even when the deck has
    // changed meanwhile.
    if (!result) {
        showActionError(practice_texts::kLoadPhrasesFailed + result.error());
        co_return AfterLoad::nothing;
    }
    // The result belongs to a deck left behind; it is dropped, and runLoad draws for the chosen
    // deck.
    if (m_selectedDeckUuid != deck.deckUuid) {
        co_return AfterLoad::drawChosenDeck;
    }
    if (result.value()) {
        PracticeResolveResult& shown = *result.value();
        showDraw(std::move(shown.phrases), std::move(shown.plaques), shown.drawId, shown.taskPage, shown.phrasePage);
    } else {
        m_phrasePageController.reset();
        m_phrasePage = 0;
        m_phrases.reset();
        m_plaques.reset();
    }
    // Quick view closes after every successful load, restore or draw.
    m_quickView = false;
    co_return AfterLoad::nothing;
}

// A new draw always opens on the first task and the first phrase, unlike a restore, which keeps
// the stored pages.
QCoro::Task<PracticeScreen::AfterLoad> PracticeScreen::drawStep(db::Deck deck) {
    const ScreenLifetime screen(this);
    auto drawing = attempt(m_practiceController->drawNext(deck));
    Result<std::optional<PracticeDrawResult>> result = co_await drawing;
    if (!screen.alive()) {
        co_return AfterLoad::nothing;
    }
    if (!result) {
        showActionError(practice_texts::kLoadPhrasesFailed + result.error());
        co_return AfterLoad::nothing;
    }
    if (m_selectedDeckUuid != deck.deckUuid) {
        co_return AfterLoad::drawChosenDeck;
    }
    if (result.value()) {
        PracticeDrawResult& shown = *result.value();
        showDraw(std::move(shown.phrases), std::move(shown.plaques), shown.drawId, 0, 0);
    } else {
        m_taskPage = 0;
        m_phrasePage = 0;
        m_phrasePageController.reset();
        m_phrases.reset();
        m_plaques.reset();
    }
    m_quickView = false;
    co_return AfterLoad::nothing;
}

// The old draw is cleared at once, so its phrases never show under the new deck. With m_plaques
// reset, onAiTask drops late generated tasks for it.
void PracticeScreen::changeDeck(const std::string& deckUuid) {
    m_selectedDeckUuid = deckUuid;
    m_phrases.reset();
    m_plaques.reset();
    m_quickView = false;
    rebuild();
    start(recheckGearVisibility(), "Checking the practice options failed");
    // A failure is ignored: the choice still holds for this screen.
    startSavingLastUsedDeck(*m_settingsController, deckUuid);
    // While a load runs, nothing starts here: the running step sees the changed uuid and returns
    // drawChosenDeck, which draws for this deck.
    if (!m_loading) {
        start(drawNext(deckUuid), "Drawing failed");
    }
}

// --- Task done, skip, I forgot ------------------------------------------------------

bool PracticeScreen::taskDone() {
    if (m_forgetting) {
        return false;
    }
    if (m_llmPermitted && m_showInput &&
        !core::normalizeSearchQuery(m_panel->answerField()->text().toStdString()).empty()) {
        return submitForEvaluation();
    }
    return skip();
}

bool PracticeScreen::skip() {
    if (m_forgetting) {
        return false;
    }
    // The answer is cleared even when no deck is chosen and nothing is drawn.
    clearAnswer();
    if (!m_selectedDeckUuid) {
        return false;
    }
    // A load holding the screen takes no draw.
    const bool drawing = !m_loading;
    // The draw is started even while loading; runLoad then returns at once, and the click reports
    // false.
    start(drawNext(*m_selectedDeckUuid), "Drawing failed");
    return drawing;
}

// The answer is cleared even when the action is refused.
bool PracticeScreen::iForgot() {
    clearAnswer();
    if (m_forgetting || !m_phrases || m_phrases->empty() || !m_selectedDeckUuid) {
        return false;
    }
    // Clamps the page onto the phrases: with 3 phrases, a stored page 5 picks phrase 2 and -1
    // picks phrase 0. The non-empty check above keeps the upper bound at 0 or more.
    const int page = std::clamp(m_phrasePage, 0, static_cast<int>(m_phrases->size()) - 1);
    // Set before the first wait, so a second click finds it.
    m_forgetting = true;
    rebuild();
    // The phrase and the uuid are copied into the coroutine, so later changes to m_phrases or to
    // the chosen deck leave them as they were.
    start(forgot((*m_phrases)[static_cast<std::size_t>(page)], *m_selectedDeckUuid), "I forgot failed");
    return true;
}

QCoro::Task<void> PracticeScreen::forgot(db::Phrase phrase, std::string deckUuid) {
    const ScreenLifetime screen(this);
    // What outlives the screen, for an answer stored after the user left.
    PracticeController* practice = m_practiceController;
    const core::Clock* clock = m_clock;
    // Until the answer is stored and its draw has ended, the next entry
    // waits: what it shows depends on them.
    const WorkCount::Hold entryWaits = practice->holdEntry();
    // Read before the wait, because the history item is sent even after the screen has gone.
    BackendClientBase* client = MivorAppScope::maybeOf(this);
    // The answer is stamped with the clock's time when the action starts.
    auto recording = attempt(m_phrasesController->recordAnswer(phrase.phraseUuid, clock->now()));
    const Result<void> recorded = co_await recording;
    if (!recorded) {
        // Not stored: the draw the user left keeps the phrase unanswered.
        if (screen.alive()) {
            m_forgetting = false;
            rebuild();
            showActionError(practice_texts::kRecordFailed + recorded.error());
        }
        co_return;
    }
    // The item names the deck of the start, whatever is chosen now.
    sendHistoryItem(client, *clock, deckUuid, input_history::v1::HISTORY_TYPE_ANSWER, phrase.content, phrase.cue);
    if (!screen.alive()) {
        // The draw handed over on leave shows the phrase as unanswered; the
        // next entry draws anew, as this screen would have done now.
        practice->forgetSessionWith(phrase.phraseUuid);
        co_return;
    }
    if (m_selectedDeckUuid != deckUuid) {
        // Another deck was chosen meanwhile; its own draw is under way.
        m_forgetting = false;
        rebuild();
        co_return;
    }
    if (m_loading) {
        // A return refresh (the card menu's close) holds the screen: the
        // draw follows when it ends.
        m_forgotDrawAfterLoad = deckUuid;
        co_return;
    }
    // Awaited here, so m_forgetting stays true until the draw has ended; forgotDraw clears it.
    auto drawing = forgotDraw(std::move(deckUuid));
    co_await drawing;
}

// Runs directly from forgot or is deferred by runLoad. It draws only while its deck is still
// chosen, and it clears m_forgetting whenever the screen still exists, even when a running load
// refused the draw.
QCoro::Task<void> PracticeScreen::forgotDraw(std::string deckUuid) {
    const ScreenLifetime screen(this);
    if (m_selectedDeckUuid == deckUuid) {
        auto drawing = drawNext(deckUuid);
        co_await drawing;
    }
    if (screen.alive()) {
        m_forgetting = false;
        rebuild();
    }
}

void PracticeScreen::toggleQuickView() {
    if (m_quickView) {
        // The pager was not shown while the details were open.
        m_phrasePageController = std::make_shared<PracticePageController>(m_phrasePage);
    }
    m_quickView = !m_quickView;
    // Rebuilt after the click that asked for it has returned: the card that
    // was clicked goes away.
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

// --- Evaluation ----------------------------------------------------------------------

bool PracticeScreen::submitForEvaluation() {
    // An empty answer returns false and changes nothing.
    const std::string answer = core::normalizeSearchQuery(m_panel->answerField()->text().toStdString());
    if (answer.empty()) {
        return false;
    }
    const std::optional<db::Deck> deck = deckOf(m_selectedDeckUuid);
    // In every refusal below, the typed answer is kept; it is cleared only once the evaluation
    // starts.
    if (!deck || !m_plaques) {
        return false;
    }
    const std::size_t page = static_cast<std::size_t>(std::max(0, m_taskPage));
    if (page >= m_plaques->size()) {
        return false;
    }
    std::string task;
    bool generated = false;
    // A plaque that is not a fixed one is read as generated; std::get throws bad_variant_access
    // for any other alternative.
    if (const auto* fixed = std::get_if<HardCodedTaskPlaque>(&(*m_plaques)[page])) {
        if (fixed->index < 0 || fixed->index >= static_cast<int>(kPracticeTaskTexts.size())) {
            return false;
        }
        task = kPracticeTaskTexts[static_cast<std::size_t>(fixed->index)];
    } else {
        const auto& ai = std::get<AiTaskPlaque>((*m_plaques)[page]);
        if (ai.status() != AiTaskStatus::ready) {
            return false;
        }
        // The task is read only after the ready check above.
        task = *ai.task();
        generated = true;
    }
    clearAnswer();
    start(evaluationTask(*deck, generated, std::move(task), answer), "Evaluating failed");
    return true;
}

QCoro::Task<void> PracticeScreen::evaluationTask(db::Deck deck, bool generated, std::string task, std::string answer) {
    PracticeEvaluationDialogFields fields;
    fields.isAiTask = generated;
    fields.phrases = m_phrases.value_or(std::vector<db::Phrase>{});
    fields.taskText = task;
    fields.userAnswer = answer;
    fields.timers = m_timers;
    // The callback captures the controller and copies of the deck, phrases, task and answer, not
    // this, so it does not depend on the screen.
    PracticeController* controller = m_practiceController;
    std::vector<db::Phrase> phrases = fields.phrases;
    fields.evaluate = [controller, deck, phrases, task, answer] {
        return controller->evaluateAnswer(deck.sourceLanguage, targetLanguagesOr(deck, {}), deck.deckUuid, phrases, task,
                                          answer);
    };
    // The dialog may outlive the screen (it belongs to the window).
    fields.onForgot = [screen = QPointer<PracticeScreen>(this)](const db::Phrase& phrase) {
        if (screen) {
            // Only records the answer; unlike iForgot, it neither draws nor sets m_forgetting.
            screen->start(screen->recordForgotInDialog(phrase), "I forgot failed");
        }
    };
    auto showing = showPracticeEvaluationDialog(this, std::move(fields));
    co_await showing;
}

// Unlike forgot, this sends no history item, takes no entry hold and starts no draw. Only a
// failure shows, and only while the screen exists.
QCoro::Task<void> PracticeScreen::recordForgotInDialog(db::Phrase phrase) {
    const ScreenLifetime screen(this);
    auto recording = attempt(m_phrasesController->recordAnswer(phrase.phraseUuid, m_clock->now()));
    const Result<void> recorded = co_await recording;
    if (screen.alive() && !recorded) {
        showActionError(practice_texts::kRecordFailed + recorded.error());
    }
}

// --- Options dialog ----------------------------------------------------------------------

void PracticeScreen::openOptions() {
    // The press is passed to a coroutine, which ignores it when no deck is chosen or the dialog is
    // already being prepared.
    start(openOptionsTask(), "Opening the practice options failed");
}

QCoro::Task<void> PracticeScreen::openOptionsTask() {
    const std::optional<db::Deck> deck = deckOf(m_selectedDeckUuid);
    // A press while the dialog is being prepared (a busy worker reads
    // slowly) or is open asks for the same dialog.
    if (!deck || m_optionsOpening) {
        co_return;
    }
    const ScreenLifetime screen(this);
    // The co_await on the dialog is inside this scope, so m_optionsOpening stays up until the
    // dialog closes.
    const BusyScope opening(screen, m_optionsOpening);
    // Both at once.
    auto language = attempt(m_settingsController->getPracticeTaskLanguage(deck->deckUuid));
    auto range = attempt(m_settingsController->getPracticePhraseRange(deck->deckUuid));
    const Result<std::string> languageRead = co_await language;
    const Result<PracticePhraseRange> rangeRead = co_await range;
    if (!screen.alive()) {
        co_return;
    }
    // When both reads fail, only the language error is shown.
    if (!languageRead || !rangeRead) {
        showActionError(practice_texts::kLoadOptionsFailed + (!languageRead ? languageRead.error() : rangeRead.error()));
        co_return;
    }
    PracticeSettingsDialogFields fields;
    fields.deck = *deck;
    fields.taskLanguage = languageRead.value();
    fields.min = rangeRead.value().min;
    fields.max = rangeRead.value().max;
    // The callbacks save for the deck the dialog opened on, even if the selection changes while it
    // is open.
    const db::Deck chosen = *deck;
    fields.onPhraseRangeChanged = [this, chosen](std::int64_t min, std::int64_t max) {
        start(savePhraseRange(chosen, min, max), "Saving the phrase range failed");
    };
    fields.onTaskLanguageChanged = [this, chosen](const std::string& code) {
        start(saveTaskLanguage(chosen.deckUuid, code), "Saving the task language failed");
    };
    auto showing = showPracticeSettingsDialog(this, std::move(fields));
    co_await showing;
}

QCoro::Task<void> PracticeScreen::savePhraseRange(db::Deck deck, std::int64_t min, std::int64_t max) {
    const ScreenLifetime screen(this);
    // Read before the wait, so the preload slot is invalidated even when the screen has gone.
    PracticeController* controller = m_practiceController;
    auto saving = attempt(m_settingsController->savePracticePhraseRange(deck.deckUuid, min, max));
    const Result<void> saved = co_await saving;
    if (saved) {
        // The shown draw stays; the next fresh draw uses the new range.
        controller->invalidatePreloadSlot(deck.deckUuid);
    } else if (screen.alive()) {
        showActionError(practice_texts::kSaveRangeFailed + saved.error());
    }
}

QCoro::Task<void> PracticeScreen::saveTaskLanguage(std::string deckUuid, std::string language) {
    const ScreenLifetime screen(this);
    // "eng" is the default: stored as none.
    std::optional<std::string> stored;
    if (language != "eng") {
        stored = language;
    }
    // The uuid is moved into the call; only the failure path below runs after the wait.
    auto saving = attempt(m_settingsController->savePracticeTaskLanguage(std::move(deckUuid), stored));
    const Result<void> saved = co_await saving;
    if (screen.alive() && !saved) {
        showActionError(practice_texts::kSaveLanguageFailed + saved.error());
    }
}

// --- Refresh and return --------------------------------------------------------------------

QCoro::Task<void> PracticeScreen::refresh() {
    // Both rechecks are started without being waited for, so the task this returns completes with
    // the deck choice or the draw alone.
    start(recheckGearVisibility(), "Checking the practice options failed");
    start(recheckLlmPermission(), "Checking the AI permission failed");
    // Without a deck (the deck list failed, or there was none) the choice
    // runs again: it is the only way out of a failed list.
    if (!m_selectedDeckUuid) {
        auto selecting = selectDeck();
        co_await selecting;
        co_return;
    }
    // A refresh while a load holds the screen is dropped by runLoad's guard.
    auto drawing = drawNext(*m_selectedDeckUuid);
    co_await drawing;
}

// The refetch is not waited for; its failure shows in the red bar through refreshStep.
void PracticeScreen::didPopNext() {
    start(refreshAfterReturn(), "Refreshing the phrases failed");
}

QCoro::Task<PracticeScreen::AfterLoad> PracticeScreen::refreshStep(db::Deck deck) {
    const ScreenLifetime screen(this);
    // Taken before the wait, since the answer decides between a new draw and nothing.
    const bool hadPhrases = m_phrases && !m_phrases->empty();
    auto refreshing = attempt(m_practiceController->refreshCurrentPhrases(deck));
    Result<std::optional<std::vector<db::Phrase>>> fresh = co_await refreshing;
    if (!screen.alive()) {
        co_return AfterLoad::nothing;
    }
    if (!fresh) {
        showActionError(practice_texts::kLoadPhrasesFailed + fresh.error());
        co_return AfterLoad::nothing;
    }
    if (m_selectedDeckUuid != deck.deckUuid) {
        co_return AfterLoad::drawChosenDeck;
    }
    // A present list replaces only the phrases; the plaques, the pages and m_drawId stay.
    if (fresh.value()) {
        m_phrases = std::move(*fresh.value());
        co_return AfterLoad::nothing;
    }
    // The shown phrases are gone: a new draw replaces them.
    co_return hadPhrases ? AfterLoad::drawAgainUnlessForgetting : AfterLoad::nothing;
}

}  // namespace mivor::ui
