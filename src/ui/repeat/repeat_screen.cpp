// The review screen's state and flow. Each action is a coroutine started
// without being waited for; it awaits the controllers through attempt(), and
// after each of its waits asks the StillOn taken at its start whether the
// screen still exists and still shows the deck it started on. Nothing
// escapes to the event loop.

#include "ui/repeat/repeat_screen.h"

#include "application/workers/dto/history_dto.h"
#include "core/app_logger.h"
#include "core/errors.h"
#include "ui/common/bulk_actions_panel.h"
#include "ui/common/current_challenge.h"
#include "ui/common/deck_languages.h"
#include "ui/common/drag_select_strip.h"
#include "ui/common/go_up_button.h"
#include "ui/common/infinite_scroll_controller.h"
#include "ui/common/input_toggle.h"
#include "ui/common/local_history.h"
#include "ui/common/palette_follower.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/repeat_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_selector.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/decks_common/deck_load_failure_view.h"
#include "ui/decks_common/deck_choice.h"
#include "ui/dictionary/dictionary_icons.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/route.h"
#include "ui/foundation/screen_action.h"
#include "ui/input_history/history_item_sender.h"
#include "ui/repeat/repeat_answers_in_flight.h"
#include "ui/repeat/repeat_screen_texts.h"
#include "ui/repeat/review_panel.h"
#include "ui/common/review_panel_icons.h"
#include "ui/speech/tts_controller.h"
#include "ui/shell/screen_shell.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kLoggerName = "main";

void logRepeatWarning(const std::string& message) {
    core::AppLogger::logNamed(kLoggerName, core::LogLevel::warning, message);
}

std::optional<db::Phrase> phraseIn(const std::map<std::string, db::Phrase>& phrases, const std::string& uuid) {
    const auto found = phrases.find(uuid);
    if (found == phrases.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool isCurrentPhrase(const std::string& phraseUuid) {
    const auto& current = CurrentChallenge::current();
    return current && current->phraseUuid == phraseUuid;
}

// Whether a record of `phraseUuid` failed because the worker holds no such
// phrase (deleted on another screen meanwhile): the one failure the review
// checks before it says anything, since it moves on instead. The worker's
// text, whatever prefix its kind and the controller put before it.
bool saysPhraseIsGone(const std::string& error, const std::string& phraseUuid) {
    return error.find("Phrase with UUID " + phraseUuid + " does not exist") != std::string::npos;
}

}  // namespace

RepeatScreen::RepeatScreen(RepeatScreenDependencies dependencies, QWidget* parent)
    : QWidget(parent),
      RouteSubscriberMixin(this, dependencies.routeObserver),
      m_decksController(dependencies.decksController),
      m_repeatController(dependencies.repeatController),
      m_dictController(dependencies.dictController),
      m_settingsController(dependencies.settingsController),
      m_phrasesController(dependencies.phrasesController),
      m_clock(dependencies.clock != nullptr ? dependencies.clock : &core::systemClock()),
      m_timers(dependencies.timers),
      m_monotonicClock(dependencies.monotonicClock),
      m_ttsController(dependencies.ttsController),
      m_cache(*m_clock),
      m_editPhrase(std::move(dependencies.editPhrase)),
      m_navigateToSearch(std::move(dependencies.navigateToSearch)) {
    setObjectName(QStringLiteral("repeatScreen"));
    // The order the stored lookup cache was made under: found again, it keeps
    // the cache.
    m_dictionaryOrder = RepeatScreenStore::instance().sharedDictionaryOrder.value_or(std::vector<std::string>{});
    // The page's back steps: the bulk panel's entry deselects first.
    new LocalHistory(this);
    buildWidgets();
    m_deckChoice = std::make_unique<DeckChoice>(
        *m_decksController, *m_settingsController,
        DeckChoice::Screen{this, &m_decks, &m_selectedDeckUuid, m_deckDropdown, [this] { rebuild(); },
                           [this] { selectDeckLanguages(); }},
        std::move(dependencies.databasePath));
    // An answer graded on a screen left since may land while this one shows.
    connect(&RepeatAnswersInFlight::instance(), &RepeatAnswersInFlight::ended, this,
            [this](const RepeatAnswerOutcome& outcome) { answerEnded(outcome); });
    rebuild();
    start(loadRepeatOptions(), "Loading the repeat options failed");
    start(selectDeck(), "Choosing the deck failed");
}

RepeatScreen::~RepeatScreen() {
    // Leaving the review silences what it plays.
    if (m_ttsController != nullptr) {
        m_ttsController->stop();
    }
}

void RepeatScreen::start(QCoro::Task<void> task, const char* what) {
    startScreenAction(std::move(task), what);
}

RepeatScreen::DeckWatch RepeatScreen::watchDeck() const {
    return DeckWatch(ScreenLifetime(this), [this] { return m_selectedDeckUuid; });
}

RepeatScreen::DeckWatch RepeatScreen::watchShownDeck() const {
    // A screen whose route has left the navigator lives on until its slide
    // has ended and it is deleted, but the user no longer sees it. One never
    // placed in a route (used on its own) is shown while it exists.
    const QPointer<const RepeatScreen> self(this);
    const bool placed = Route::of(this) != nullptr;
    return DeckWatch(ScreenLifetime([self, placed] { return self && (!placed || Route::of(self) != nullptr); }),
                     [this] { return m_selectedDeckUuid; });
}

// --- Widgets -------------------------------------------------------------------

void RepeatScreen::buildWidgets() {
    // The list is not paged: the near-bottom callback does nothing. The
    // go-up button follows the scroll position.
    m_infiniteScroll = new InfiniteScrollController([] {}, [this] { rebuildOverlay(); }, this);

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("repeatHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);

    m_statsLabel = new QLabel(header);
    m_statsLabel->setObjectName(QStringLiteral("quickStats"));
    m_statsLabel->setTextFormat(Qt::PlainText);
    m_statsLabel->setToolTip(QString::fromUtf8(repeat_texts::kHeaderTooltip));
    headerRow->addWidget(m_statsLabel, 1, Qt::AlignLeft | Qt::AlignVCenter);

    m_inputToggle = new InputToggle(
        m_showInput, [this] { toggleInput(); }, header);
    m_inputToggle->setObjectName(QStringLiteral("inputToggle"));
    m_inputToggle->setToolTip(QString::fromUtf8(repeat_texts::kInputToggleTooltip));
    headerRow->addWidget(m_inputToggle, 1, Qt::AlignCenter);

    m_deckDropdown = new DeckDropdown(
        m_decks, m_selectedDeckUuid, [this](const std::string& deckUuid) { changeDeck(deckUuid); }, {}, header);
    m_deckDropdown->setObjectName(QStringLiteral("deckDropdown"));
    headerRow->addWidget(m_deckDropdown, 1, Qt::AlignRight | Qt::AlignVCenter);

    m_deckFailureView = new DeckLoadFailureView([this] { start(refresh(), "Refreshing failed"); });
    m_deckFailureView->setFocusHeir(*m_deckDropdown);

    m_panel = new RepeatReviewPanel(nullptr, m_timers, m_monotonicClock);
    m_panel->setObjectName(QStringLiteral("reviewPanel"));

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);

    m_historyList = new RepeatHistoryList(*m_clock);

    // Over the list, 16 px from the bottom and the sides: the bulk-actions
    // panel while answers are selected, then the go-up button. Both are
    // Made once and shown only in selection mode: a child made after its
    // parent is shown stays hidden until shown itself.
    m_dragStrip = buildDragSelectOverlay(m_historyList);
    m_dragStrip->hide();
    // direct children of the overlay, which lets pointers through elsewhere.
    m_overlay = new QWidget;
    m_overlay->setObjectName(QStringLiteral("repeatOverlay"));
    auto* overlayColumn = new QVBoxLayout(m_overlay);
    overlayColumn->setContentsMargins(16, 0, 16, 16);
    overlayColumn->addStretch(1);
    m_overlayRow = new QHBoxLayout;
    m_overlayRow->setSpacing(0);
    m_overlayRow->addStretch(1);
    m_goUp = new GoUpButton([this] { start(m_infiniteScroll->goUp(), "Scrolling to the top failed"); }, m_overlay);
    m_overlayRow->addWidget(m_goUp, 0, Qt::AlignBottom);
    overlayColumn->addLayout(m_overlayRow);

    ScreenShellOptions options;
    options.title = QString::fromUtf8(repeat_texts::kTitle);
    options.helpText = QString::fromUtf8(repeat_texts::kHelpText);
    options.children = {header, m_deckFailureView, m_panel, divider, m_historyList};
    options.infiniteScrollController = m_infiniteScroll;
    options.overlay = m_overlay;
    options.onRefresh = [this] { return refresh(); };
    options.topPadding = 5;
    m_shell = new ScreenShell(std::move(options), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_shell);
}

QString RepeatScreen::headerText() const {
    return m_statsLabel->text();
}

RepeatReviewPanel* RepeatScreen::reviewPanel() const {
    return m_decks && !m_decks->empty() ? m_panel : nullptr;
}

void RepeatScreen::rebuild() {
    rebuildHeader();
    m_inputToggle->setActive(m_showInput);
    m_deckDropdown->setSelectedUuid(m_selectedDeckUuid);
    // A host that holds a deck list keeps it when a later selection fails.
    const std::optional<DeckLoadFailure> deckFailure = m_deckChoice->failure();
    m_deckDropdown->setLoadFailed(deckFailure.has_value());
    m_deckFailureView->setFailure(deckFailure);
    m_panel->setVisible(m_decks && !m_decks->empty());
    rebuildPanel();
    rebuildHistory();
    rebuildOverlay();
}

void RepeatScreen::rebuildHeader() {
    m_statsLabel->setText(
        QString::fromStdString(repeat_texts::headerText(m_selectedDeckUuid.has_value(), m_answeredToday, m_dueCount)));
}

void RepeatScreen::rebuildPanel() {
    RepeatReviewPanelFields fields;
    fields.phrase = CurrentChallenge::current();
    if (m_phraseLoadFailure) {
        fields.loadFailure = QString::fromStdString(*m_phraseLoadFailure);
    }
    fields.loaded = m_phrasesAnswered;
    fields.lastAnswer = m_lastAnswer;
    if (m_lastAnswer && m_lastAnswer->phraseUuid) {
        if (const auto phrase = phraseIn(m_phrasesByUuid, *m_lastAnswer->phraseUuid)) {
            fields.lastAnswerContent = QString::fromStdString(phrase->content);
        }
    }
    fields.showInput = m_showInput;
    fields.answering = m_busy || (CurrentChallenge::current() &&
                                  RepeatAnswersInFlight::instance().holds(CurrentChallenge::current()->phraseUuid));
    if (m_deckLanguage) {
        fields.language = QString::fromStdString(*m_deckLanguage);
    }
    fields.ttsController = m_ttsController;
    fields.onGrade = [this](bool correct, const std::string& phraseUuid) {
        return grade(correct, phraseUuid);
    };
    fields.onMarkLastAnswer = [this](bool correct) { markLastAnswer(correct); };
    fields.onSkip = [this](double hours) { skip(hours); };
    if (m_lastAnswer) {
        fields.onCancelLastAnswer = [this] { cancelLastAnswer(); };
        fields.onCancelAndSkipLastAnswer = [this](double hours) { cancelAndSkipLastAnswer(hours); };
    }
    if (CurrentChallenge::current()) {
        fields.onEditCurrentPhrase = [this] { editCurrentPhrase(); };
    }
    if (m_lastAnswer && m_dictController != nullptr) {
        fields.onLookupWord = [this](const QString& text, const QString& word) {
            lookupWord(text.toStdString(), word.toStdString());
        };
    }
    m_panel->setFields(std::move(fields));
}

void RepeatScreen::rebuildHistory() {
    RepeatHistoryListFields fields;
    fields.answers = m_answers;
    fields.phrasesByUuid = m_phrasesByUuid;
    fields.actionCard = m_actionCard;
    fields.onRowTap = [this](const core::Answer& answer) { onHistoryRowTap(answer); };
    fields.onCancelAnswer = [this](const core::Answer& answer) { cancelAnswer(answer); };
    fields.onUnpostpone = [this](const core::Answer& answer) { unpostpone(answer); };
    fields.onToggleCorrectness = [this](const core::Answer& answer) { toggleAnswerCorrectness(answer); };
    fields.onUnpostponePhrase = [this](const db::Phrase& phrase) { unpostponePhrase(phrase); };
    fields.onActionCardTap = [this](const db::Phrase& phrase) { onActionCardTap(phrase); };
    fields.expandedAnswers = m_expandedAnswers;
    fields.onToggleQuickView = [this](const core::Answer& answer) { onQuickViewToggle(answer); };
    fields.onSelectAnswer = [this](const core::Answer& answer) { onSelectAnswer(answer); };
    fields.actionCardExpanded = m_actionCardExpanded;
    if (m_actionCard) {
        fields.onToggleActionCardQuickView = [this] { onActionCardQuickViewToggle(); };
    }
    fields.selectedAnswers = AnswerSet(m_selectedAnswers.begin(), m_selectedAnswers.end());
    if (!m_selectedAnswers.empty()) {
        fields.onToggleAnswerSelection = [this](const core::Answer& answer) { onToggleAnswerSelection(answer); };
    }
    fields.rowKeys = m_rowKeys;
    fields.onIForgot = [this](const core::Answer& answer) { onIForgot(answer); };
    fields.onActionCardIForgot = [this](const db::Phrase& phrase) { onActionCardIForgot(phrase); };
    fields.onOpenSearch = [this](QWidget* context, const QString& initialQuery) {
        if (m_navigateToSearch) {
            start(m_navigateToSearch(AppNavigator::of(context), initialQuery.toStdString()), "Opening the search failed");
        }
    };
    m_historyList->setFields(std::move(fields));
}

void RepeatScreen::rebuildOverlay() {
    m_goUp->setOpacity(m_infiniteScroll->goUpOpacity());
    const bool selecting = !m_selectedAnswers.empty();
    m_dragStrip->setVisible(selecting);
    if (selecting) {
        m_dragStrip->raise();
    }
    if (selecting && m_bulkPanel == nullptr) {
        auto* copy = new QToolButton;
        copy->setObjectName(QStringLiteral("bulk_copy_button"));
        followPaletteIcon(*copy, QPalette::WindowText,
                          [](const QColor& colour) { return copyIcon(colour); });
        copy->setToolTip(QString::fromUtf8(repeat_texts::kCopyPhrasesTooltip));
        copy->setAccessibleName(copy->toolTip());
        copy->setAutoRaise(true);
        connect(copy, &QToolButton::clicked, this, [this] { bulkCopyAnswers(); });
        auto* undo = new QToolButton;
        undo->setObjectName(QStringLiteral("bulk_cancel_answers_button"));
        followPaletteIcon(*undo, QPalette::WindowText,
                          [](const QColor& colour) { return undoIcon(colour); });
        undo->setToolTip(QString::fromUtf8(repeat_texts::kUndoAnswersTooltip));
        undo->setAccessibleName(undo->toolTip());
        undo->setAutoRaise(true);
        connect(undo, &QToolButton::clicked, this, [this] { bulkCancelAnswers(); });
        m_bulkPanel = new BulkActionsPanel({copy, undo}, [this] { clearSelection(); },
                                           static_cast<int>(m_selectedAnswers.size()), m_overlay);
        m_overlayRow->insertWidget(0, m_bulkPanel, 1);
        m_overlayRow->insertSpacing(1, 5);
        // The stretch that kept the go-up button right gives way to the panel.
        m_overlayRow->setStretch(2, 0);
        m_bulkPanel->show();
    } else if (selecting) {
        m_bulkPanel->setCount(static_cast<int>(m_selectedAnswers.size()));
    } else if (m_bulkPanel != nullptr) {
        // Later: the panel's own close button may have emptied the selection.
        m_overlayRow->removeWidget(m_bulkPanel);
        delete m_overlayRow->takeAt(0);
        m_overlayRow->setStretch(0, 1);
        m_bulkPanel->hide();
        m_bulkPanel->deleteLater();
        m_bulkPanel = nullptr;
    }
}

void RepeatScreen::clearAnswerField() {
    m_panel->answerField()->clear();
}

void RepeatScreen::phrasesLoaded() {
    m_phrasesAnswered = true;
    m_phraseLoadFailure.reset();
}

void RepeatScreen::phrasesFailed(std::string text) {
    m_phrasesAnswered = true;
    m_phraseLoadFailure = std::move(text);
    rebuild();
}

void RepeatScreen::selectDeckLanguages() {
    m_deckLanguage.reset();
    m_deckTargetLanguages.reset();
    if (!m_decks || !m_selectedDeckUuid) {
        return;
    }
    for (const db::Deck& deck : *m_decks) {
        if (deck.deckUuid != *m_selectedDeckUuid) {
            continue;
        }
        m_deckLanguage = deck.sourceLanguage;
        // A malformed language list reads as none.
        m_deckTargetLanguages = targetLanguagesOr(deck, {});
        return;
    }
}

void RepeatScreen::setAnswers(std::vector<core::Answer> answers, std::map<std::string, db::Phrase> phrasesByUuid) {
    const std::vector<core::Answer> listedBefore = std::exchange(m_answers, std::move(answers));
    m_phrasesByUuid = std::move(phrasesByUuid);
    m_lastAnswer = m_answers.empty() ? std::nullopt : std::optional<core::Answer>(m_answers.front());
    clearAnswerViewState(listedBefore);
}

void RepeatScreen::dropUndoneAnswers(const std::vector<core::Answer>& undone) {
    std::vector<core::Answer> kept;
    kept.reserve(m_answers.size());
    for (const core::Answer& listed : m_answers) {
        if (std::find(undone.begin(), undone.end(), listed) == undone.end()) {
            kept.push_back(listed);
        }
    }
    m_answerLoads.voidAll();
    setAnswers(std::move(kept), m_phrasesByUuid);
}

void RepeatScreen::clearAnswerViewState(const std::vector<core::Answer>& listedBefore) {
    m_expandedAnswers.clear();
    m_selectedAnswers.clear();
    m_actionCardExpanded = false;
    // A row that lists the answer it listed before keeps its key, so a
    // reload that changed nothing there leaves the row as it is.
    std::vector<QString> keys;
    keys.reserve(m_answers.size());
    for (std::size_t i = 0; i < m_answers.size(); ++i) {
        const bool same = i < listedBefore.size() && i < m_rowKeys.size() && listedBefore[i] == m_answers[i];
        keys.push_back(same ? m_rowKeys[i] : QStringLiteral("history_row_%1").arg(m_nextRowKey++));
    }
    m_rowKeys = std::move(keys);
}

// --- Options -------------------------------------------------------------------

QCoro::Task<void> RepeatScreen::loadRepeatOptions() {
    // A toggle made while the worker was busy is newer than what it stored.
    const Newest::Ticket untoggled = m_optionLoads.take();
    auto loading = attempt(m_repeatController->loadOptions());
    const Result<db::RepeatOptions> options = co_await loading;
    if (!options) {
        logRepeatWarning(repeat_texts::kLoadOptionsFailed + options.error());
    }
    if (!untoggled() || !options) {
        co_return;
    }
    m_showInput = options.value().showInput;
    rebuild();
}

void RepeatScreen::toggleInput() {
    m_optionLoads.voidAll();
    m_showInput = !m_showInput;
    rebuild();
    if (m_showInput) {
        m_panel->answerField()->setFocus(Qt::OtherFocusReason);
    } else {
        m_panel->answerField()->clearFocus();
    }
    start(saveRepeatOptions(m_showInput), "Saving the repeat options failed");
}

QCoro::Task<void> RepeatScreen::saveRepeatOptions(bool showInput) {
    const ScreenLifetime screen(this);
    db::RepeatOptions options;
    options.showInput = showInput;
    auto saving = attempt(m_repeatController->saveOptions(options));
    const Result<void> saved = co_await saving;
    if (screen.alive() && !saved) {
        showActionError(repeat_texts::kSaveOptionsFailed + saved.error());
    }
}

// --- Deck choice and loads -----------------------------------------------------

QCoro::Task<void> RepeatScreen::selectDeck() {
    const ScreenLifetime screen(this);
    auto choosing = m_deckChoice->choose();
    const std::optional<DeckSelectorResult> result = co_await choosing;
    if (!result) {
        co_return;
    }
    auto contextLoading = refreshDictionaryContext(m_selectedDeckUuid);
    co_await contextLoading;
    if (!screen.alive()) {
        co_return;
    }

    if (result->changed && result->selectedUuid) {
        const std::string deckUuid = *result->selectedUuid;
        m_phrasesAnswered = false;
        m_phraseLoadFailure.reset();
        RepeatScreenStore& store = RepeatScreenStore::instance();
        if (m_deckDataLoaded) {
            CurrentChallenge::setCurrent(std::nullopt);
            auto loading = loadDeckData(deckUuid);
            co_await loading;
        } else if (store.sharedPhraseDeckUuid == deckUuid) {
            // Entered again on the deck shown last: keep its phrase and card.
            m_deckDataLoaded = true;
            m_actionCard = store.sharedActionCard;
            m_lookupCache = store.sharedLookupCache;
            rebuild();
            auto loadingPhrase = loadPhraseIfNone(deckUuid);
            const bool loaded = co_await loadingPhrase;
            if (!loaded && screen.alive() && stillOn(deckUuid)) {
                auto reloading = reloadAnswers(deckUuid);
                co_await reloading;
            }
        } else {
            CurrentChallenge::setCurrent(std::nullopt);
            auto loading = loadDeckData(deckUuid);
            co_await loading;
        }
    } else if (m_selectedDeckUuid) {
        auto loadingPhrase = loadPhraseIfNone(*m_selectedDeckUuid);
        co_await loadingPhrase;
    }
}

QCoro::Task<bool> RepeatScreen::loadPhraseIfNone(std::string deckUuid) {
    if (CurrentChallenge::current()) {
        // Kept from before: another screen may have changed it since.
        auto rereading = readKeptPhraseAgain(deckUuid, CurrentChallenge::current()->phraseUuid);
        const bool replaced = co_await rereading;
        co_return replaced;
    }
    const ScreenLifetime screen(this);
    auto fetching = attempt(m_repeatController->getPhrasesForReview(deckUuid));
    Result<std::vector<db::Phrase>> due = co_await fetching;
    if (!due) {
        logRepeatWarning(repeat_texts::kCheckDueFailed + due.error());
        if (screen.alive() && stillOn(deckUuid)) {
            phrasesFailed(repeat_texts::kCheckDueFailed + due.error());
        }
        co_return false;
    }
    if (!screen.alive() || !stillOn(deckUuid)) {
        co_return false;
    }
    if (due.value().empty()) {
        phrasesLoaded();
        rebuild();
        co_return false;
    }
    auto loading = loadDeckData(deckUuid, std::nullopt, std::nullopt, std::move(due.value()));
    co_await loading;
    co_return true;
}

QCoro::Task<bool> RepeatScreen::readKeptPhraseAgain(std::string deckUuid, std::string phraseUuid) {
    const ScreenLifetime screen(this);
    const Newest::Ticket ungraded = m_grades.watch();
    auto fetching = attempt(m_phrasesController->getByUuid(phraseUuid));
    Result<std::optional<db::Phrase>> stored = co_await fetching;
    if (!stored) {
        logRepeatWarning(repeat_texts::kRefreshPhraseFailed + stored.error());
        co_return false;
    }
    // Another phrase drawn meanwhile is as fresh as this read. A grade
    // started meanwhile was given for the cue shown at its press: the read
    // neither redraws nor moves on under it, and the grade's own outcome
    // tells whether the phrase is still there.
    if (!screen.alive() || !ungraded() || !stillOn(deckUuid) || !isCurrentPhrase(phraseUuid)) {
        co_return false;
    }
    if (stored.value() && stored.value()->deckUuid == deckUuid) {
        if (stored.value() != CurrentChallenge::current()) {
            CurrentChallenge::setCurrent(std::move(stored.value()));
            rebuildPanel();
        }
        co_return false;
    }
    // Deleted, or moved to another deck: the deck draws anew.
    CurrentChallenge::setCurrent(std::nullopt);
    auto loading = loadDeckData(deckUuid);
    co_await loading;
    co_return true;
}

QCoro::Task<void> RepeatScreen::loadDeckData(std::string deckUuid, std::optional<RepeatActionCard> actionCard,
                                             std::optional<std::string> justAnsweredPhraseUuid,
                                             std::optional<std::vector<db::Phrase>> phrases) {
    const ScreenLifetime screen(this);
    m_cache.clear();
    m_refills.voidAll();
    start(loadQuickStats(deckUuid), "Loading the quick statistics failed");
    const Newest::Ticket newestAnswers = m_answerLoads.take();

    // Both requests run at once; the tasks start when they are made.
    std::optional<QCoro::Task<Result<std::vector<db::Phrase>>>> dueTask;
    if (!phrases) {
        dueTask.emplace(attempt(m_repeatController->getPhrasesForReview(deckUuid)));
    }
    auto answersTask = attempt(m_repeatController->getLatestAnswers(deckUuid));
    std::vector<db::Phrase> due;
    std::optional<std::string> failure;
    if (phrases) {
        due = std::move(*phrases);
    } else {
        Result<std::vector<db::Phrase>> fetched = co_await *dueTask;
        if (fetched) {
            due = std::move(fetched.value());
        } else {
            failure = fetched.error();
        }
    }
    std::optional<Result<GetLatestAnswersOutput>> latest;
    if (!failure) {
        latest = co_await answersTask;
        if (!*latest) {
            failure = latest->error();
        }
    }
    if (!screen.alive() || !stillOn(deckUuid)) {
        co_return;
    }
    if (failure) {
        showActionError(repeat_texts::kLoadDeckDataFailed + *failure);
        phrasesFailed(repeat_texts::kLoadDeckDataFailed + *failure);
        co_return;
    }

    std::optional<db::Phrase> first;
    if (!due.empty()) {
        first = due.front();
    }
    if (due.size() > 1) {
        const db::Phrase& second = due[1];
        if (second.phraseUuid != first->phraseUuid && second.phraseUuid != justAnsweredPhraseUuid) {
            m_cache.store(second);
        }
    }

    // Only an answer typed for another phrase goes: text typed while no cue
    // was shown yet, or for the phrase drawn again, is the user's own.
    const auto& shownBefore = CurrentChallenge::current();
    const bool typedForAnother = shownBefore && (!first || first->phraseUuid != shownBefore->phraseUuid);
    RepeatScreenStore& store = RepeatScreenStore::instance();
    CurrentChallenge::setCurrent(std::move(first));
    store.sharedPhraseDeckUuid = deckUuid;
    store.sharedActionCard = actionCard;
    store.sharedLookupCache.reset();
    m_lookupsInFlight.clear();
    m_failedLookups.clear();
    m_deckDataLoaded = true;
    phrasesLoaded();

    m_lookupCache.reset();
    // The phrase is drawn either way; the answers only while no later reload
    // or grade has shown newer ones.
    if (newestAnswers()) {
        setAnswers(std::move(latest->value().answers), std::move(latest->value().phrasesByUuid));
    }
    if (typedForAnother) {
        clearAnswerField();
    }
    m_actionCard = std::move(actionCard);
    rebuild();
}

QCoro::Task<void> RepeatScreen::reloadAnswers(std::string deckUuid) {
    start(loadQuickStats(deckUuid), "Loading the quick statistics failed");
    const Newest::Ticket newest = m_answerLoads.take();
    auto fetching = attempt(m_repeatController->getLatestAnswers(deckUuid));
    Result<GetLatestAnswersOutput> latest = co_await fetching;
    // A later load or grade shows newer answers than these; its own reload
    // reports any failure.
    if (!newest() || !stillOn(deckUuid)) {
        co_return;
    }
    if (!latest) {
        showActionError(repeat_texts::kLoadAnswersFailed + latest.error());
        co_return;
    }
    setAnswers(std::move(latest.value().answers), std::move(latest.value().phrasesByUuid));
    rebuild();
}

QCoro::Task<void> RepeatScreen::loadQuickStats(std::string deckUuid) {
    const Newest::Ticket newest = m_statsLoads.take();
    auto fetching = attempt(m_repeatController->getQuickStats(deckUuid));
    // A failure leaves the header reading "-- / --".
    const Result<QuickStatsOutput> stats = co_await fetching;
    // Statistics asked for later count more answers than these.
    if (!newest() || !stillOn(deckUuid)) {
        co_return;
    }
    m_dueCount = stats ? std::optional<std::int64_t>(stats.value().dueCount) : std::nullopt;
    m_answeredToday = stats ? std::optional<std::int64_t>(stats.value().answeredToday) : std::nullopt;
    // Only the header shows them.
    rebuildHeader();
}

void RepeatScreen::changeDeck(const std::string& deckUuid) {
    CurrentChallenge::setCurrent(std::nullopt);
    m_keptLookup.reset();
    m_selectedDeckUuid = deckUuid;
    selectDeckLanguages();
    m_answers.clear();
    m_phrasesByUuid.clear();
    m_lastAnswer.reset();
    clearAnswerViewState();
    m_dueCount.reset();
    m_answeredToday.reset();
    m_phrasesAnswered = false;
    m_phraseLoadFailure.reset();
    clearAnswerField();
    rebuild();
    // A failure is ignored: the choice still holds for this screen.
    startSavingLastUsedDeck(*m_settingsController, deckUuid);
    start(loadDeckData(deckUuid), "Loading the deck failed");
    start(refreshDictionaryContext(deckUuid), "Loading the dictionaries failed");
}

// --- Grading and the prefetch ----------------------------------------------------

bool RepeatScreen::grade(bool correct, const std::string& phraseUuid) {
    // The screen has moved on since the press: the grade was meant for a
    // phrase already graded, and must not land on the one shown since.
    // Nor is a phrase graded twice: another review screen, left before
    // its answer landed, may have graded it already.
    if (!isCurrentPhrase(phraseUuid) || m_busy || RepeatAnswersInFlight::instance().holds(phraseUuid)) {
        return false;
    }
    start(gradeTask(correct), "Grading failed");
    return true;
}

std::function<void()> RepeatScreen::answeringChanged() {
    return [this] { rebuildPanel(); };
}

QCoro::Task<void> RepeatScreen::gradeTask(bool correct) {
    // Runs at once up to its first wait, so the checks grade() made still
    // hold here. What the end of the record needs once the screen may be
    // gone is taken now: the client, the clock and the controllers outlive
    // the screen.
    const DeckWatch deck = watchShownDeck();
    BackendClientBase* client = MivorAppScope::maybeOf(this);
    const core::Clock* clock = m_clock;
    const db::Phrase phrase = *CurrentChallenge::current();
    const core::Answer answer(m_clock->now(), correct, phrase.phraseUuid);
    // A read of the phrase still running must not redraw it or move on
    // under this grade.
    m_grades.voidAll();

    // Shown at once, before the worker confirms it. A list of answers asked
    // for before this one is older than it and must not replace it.
    m_lastAnswer = answer;
    m_phrasesByUuid[phrase.phraseUuid] = phrase;
    m_answerLoads.voidAll();
    // A review screen entered before the answer lands takes no grade of the
    // phrase meanwhile.
    RepeatAnswersInFlight::Entry inFlight = RepeatAnswersInFlight::instance().begin(phrase.phraseUuid);
    // Set before the first wait: the task runs up to it within this call, so
    // a second click finds the flag. Setting it redraws the panel, the only
    // part that shows the answer.
    const BusyScope busy(ScreenLifetime(this), m_busy, answeringChanged());

    auto recording = attempt(m_repeatController->recordAnswer(phrase.phraseUuid, answer.timestamp, correct));
    // The worker's own outcome: a record that only waits its turn behind
    // the worker's other work is waited for, however long; a failure (a
    // time-out among them: the worker stopped making progress) was not
    // stored, so the phrase stays to be graded again.
    const Result<void> recorded = co_await recording;
    RepeatAnswerOutcome outcome{deck.key().value_or(phrase.deckUuid), phrase.phraseUuid, recorded.ok(),
                                recorded.error(), deck.alive()};
    if (recorded && deck.key()) {
        // Also when the screen was left meanwhile: the answer was given.
        sendHistoryItem(client, *clock, *deck.key(), input_history::v1::HISTORY_TYPE_ANSWER, phrase.content,
                        phrase.cue);
    }
    if (recorded && !deck.alive()) {
        // Left before the answer was stored: the phrase is answered, so the
        // next entry must not ask it again.
        RepeatScreenStore::instance().forgetAnswered(phrase.phraseUuid);
    }
    inFlight.end(outcome);
    if (!deck.alive()) {
        co_return;
    }
    if (!recorded) {
        // Said now, and the phrase takes a grade again now: a request sent
        // from here would wait behind whatever the user queued since (night
        // mode switches, say), each as long as the worker's wait for a lock.
        if (!saysPhraseIsGone(recorded.error(), phrase.phraseUuid)) {
            showActionError(repeat_texts::kRecordFailed + recorded.error());
            co_return;
        }
        auto checking = afterPhraseGone(deck, phrase.phraseUuid, recorded.error());
        co_await checking;
        co_return;
    }
    if (!deck.key() || !deck()) {
        co_return;
    }
    const std::string deckUuid = *deck.key();

    if (std::optional<db::Phrase> next = m_cache.takeIfDifferentFrom(phrase.phraseUuid)) {
        CurrentChallenge::setCurrent(std::move(next));
        m_lookupsInFlight.clear();
        m_failedLookups.clear();
        m_lookupCache.reset();
        RepeatScreenStore& store = RepeatScreenStore::instance();
        store.sharedActionCard.reset();
        store.sharedLookupCache.reset();
        // The cue changes in this frame; the list only when the card goes.
        rebuildPanel();
        if (m_actionCard) {
            m_actionCard.reset();
            rebuildHistory();
        }
        // The list and the header count this answer before the next grade
        // is taken; then the slot is filled for the grade after, without
        // holding that one up.
        auto reloading = reloadAnswers(deckUuid);
        co_await reloading;
        if (deck()) {
            start(fireRefill(deckUuid), "Prefetching the next phrase failed");
        }
        co_return;
    }
    // The answered phrase comes back at once only when it is the only one
    // due; it never goes into the slot.
    auto loading = loadDeckData(deckUuid, std::nullopt, phrase.phraseUuid);
    co_await loading;
}

QCoro::Task<void> RepeatScreen::afterPhraseGone(DeckWatch deck, std::string phraseUuid, std::string error) {
    // Deleted, or moved to another deck, on another screen while this one
    // showed it: the review moves on with no technical text. Should the
    // phrase be there after all (or the read fail), the failure is said.
    const Newest::Ticket ungraded = m_grades.watch();
    bool replaced = false;
    if (deck.key() && deck()) {
        auto rereading = readKeptPhraseAgain(*deck.key(), phraseUuid);
        replaced = co_await rereading;
    }
    // A grade of the phrase given meanwhile says its own outcome.
    if (deck.alive() && ungraded() && !replaced) {
        showActionError(repeat_texts::kRecordFailed + error);
    }
}

void RepeatScreen::answerEnded(const RepeatAnswerOutcome& outcome) {
    // The panel greys the grading of a phrase whose answer is on its way.
    rebuildPanel();
    // The screen that graded carries on itself. A screen whose route has
    // left the navigator (deleted once its slide ends) is no longer the
    // review: the one entered since follows.
    if (outcome.graderShown || Route::of(this) == nullptr) {
        return;
    }
    if (outcome.stored) {
        // As the grading screen would have, had the user stayed: the phrase
        // it kept is forgotten, and the deck draws anew (the answered phrase
        // comes back only when it is the only one due).
        if (stillOn(outcome.deckUuid) && !CurrentChallenge::current()) {
            m_phrasesAnswered = false;
            rebuildPanel();
            start(loadDeckData(outcome.deckUuid, std::nullopt, outcome.phraseUuid), "Loading the deck failed");
        }
        return;
    }
    // This screen shows, or is about to show, the phrase waiting for that
    // answer: the user learns at once that it was not recorded and may
    // grade it again. Entered while the worker was busy, the screen may
    // not have its deck yet (its reads wait behind the record); it keeps
    // the phrase of that deck, or draws anew on another.
    const bool onTheDeck = stillOn(outcome.deckUuid);
    if (!isCurrentPhrase(outcome.phraseUuid) || (m_selectedDeckUuid && !onTheDeck)) {
        return;
    }
    if (!saysPhraseIsGone(outcome.error, outcome.phraseUuid)) {
        showActionError(repeat_texts::kRecordFailed + outcome.error);
    } else if (onTheDeck) {
        start(afterPhraseGone(watchDeck(), outcome.phraseUuid, outcome.error), "Grading failed");
    }
    // Else the deck's choice reads the kept phrase again when it lands,
    // and moves on from a phrase that is gone.
}

QCoro::Task<void> RepeatScreen::fireRefill(std::string deckUuid) {
    if (m_refillInFlight) {
        co_return;
    }
    const BusyScope inFlight(ScreenLifetime(this), m_refillInFlight);
    const Newest::Ticket noFullLoad = m_refills.watch();
    const DeckWatch deck = watchDeck();
    auto fetching = attempt(m_repeatController->getPhrasesForReview(deckUuid));
    // A failure leaves the slot empty; the next grade takes the full load.
    Result<std::vector<db::Phrase>> due = co_await fetching;
    if (!due || !noFullLoad() || !stillOn(deckUuid)) {
        co_return;
    }
    const auto& current = CurrentChallenge::current();
    for (db::Phrase& candidate : due.value()) {
        if (!current || candidate.phraseUuid != current->phraseUuid) {
            m_cache.store(std::move(candidate));
            break;
        }
    }
}

// --- Marks, undo and skip -----------------------------------------------------------

void RepeatScreen::markLastAnswer(bool correct) {
    start(markLastAnswerTask(correct), "Marking the last answer failed");
}

QCoro::Task<void> RepeatScreen::markLastAnswerTask(bool correct) {
    if (!m_lastAnswer || !m_lastAnswer->phraseUuid || m_busy) {
        co_return;
    }
    std::optional<BusyScope> busy;
    busy.emplace(ScreenLifetime(this), m_busy, answeringChanged());
    const DeckWatch deck = watchDeck();
    const core::Answer original = *m_lastAnswer;
    const std::string phraseUuid = *original.phraseUuid;
    const core::Answer marking(original.timestamp, correct, original.phraseUuid);
    m_lastAnswer = marking;
    // Newer than any list asked for before.
    m_answerLoads.voidAll();
    rebuild();

    auto sending = attempt(m_phrasesController->setAnswerCorrectness(phraseUuid, original, correct));
    const Result<void> marked = co_await sending;
    if (!deck.alive()) {
        co_return;
    }
    if (!marked) {
        // Said, and the answer shown as it was, at once.
        if (m_lastAnswer == marking) {
            m_lastAnswer = original;
            rebuildPanel();
        }
        showActionError(repeat_texts::kUpdateAnswerFailed + marked.error());
    } else {
        m_cache.invalidate(phraseUuid);
    }
    // Either way the panel already shows how it went, so the buttons come
    // back now: the reload below waits behind whatever was queued meanwhile
    // and only shows again what is stored.
    busy.reset();
    // Reloading shows the stored correctness, whichever way it went.
    if (deck.key() && deck()) {
        auto reloading = reloadAnswers(*deck.key());
        co_await reloading;
    }
}

void RepeatScreen::cancelLastAnswer() {
    start(cancelLastAnswerTask(), "Undoing the last answer failed");
}

QCoro::Task<void> RepeatScreen::cancelLastAnswerTask() {
    if (!m_lastAnswer || !m_lastAnswer->phraseUuid || m_busy) {
        co_return;
    }
    std::optional<BusyScope> busy;
    busy.emplace(ScreenLifetime(this), m_busy, answeringChanged());
    const DeckWatch deck = watchDeck();
    BackendClientBase* client = MivorAppScope::maybeOf(this);
    const core::Answer answer = *m_lastAnswer;
    const std::string phraseUuid = *answer.phraseUuid;
    // What the history item names when another deck is shown by the time
    // the undo is confirmed.
    const std::optional<db::Phrase> phraseAtStart = phraseIn(m_phrasesByUuid, phraseUuid);

    auto cancelling = attempt(m_phrasesController->cancelAnswer(phraseUuid, answer));
    const Result<void> cancelled = co_await cancelling;
    if (!deck.alive()) {
        co_return;
    }
    if (!cancelled) {
        showActionError(repeat_texts::kUndoFailed + cancelled.error());
        co_return;
    }
    // Once said, the undone answer leaves what is shown, so that neither
    // undo nor a row's flip can reach it again, and the controls come back:
    // the reloads only refresh what is shown.
    auto finishing = afterAnswerUndone(deck, client, phraseUuid, phraseAtStart, [this, &busy, answer] {
        dropUndoneAnswers({answer});
        busy.reset();
    });
    co_await finishing;
}

QCoro::Task<void> RepeatScreen::afterAnswerUndone(DeckWatch deck, BackendClientBase* client, std::string phraseUuid,
                                                  std::optional<db::Phrase> phraseAtStart,
                                                  std::function<void()> said) {
    if (!deck.key()) {
        co_return;
    }
    const std::string deckUuid = *deck.key();
    if (!deck()) {
        if (phraseAtStart) {
            showActionInfo(repeat_texts::undoneMessage(*phraseAtStart));
            recordCancelledAnswer(client, deckUuid, *phraseAtStart);
        }
        co_return;
    }

    const std::optional<db::Phrase> phrase = phraseIn(m_phrasesByUuid, phraseUuid);
    if (!phrase) {
        showActionInfo(repeat_texts::phraseNotFoundMessage(phraseUuid));
        auto loading = loadDeckData(deckUuid);
        co_await loading;
        co_return;
    }
    showActionInfo(repeat_texts::undoneMessage(*phrase));
    recordCancelledAnswer(client, deckUuid, *phrase);
    const RepeatActionCard card = UndoneCard{*phrase};
    m_cache.invalidate(phraseUuid);
    RepeatScreenStore::instance().sharedActionCard = card;
    m_actionCard = card;
    if (said) {
        said();
    }
    rebuild();
    auto reloading = reloadAnswers(deckUuid);
    co_await reloading;
    if (deck() && isCurrentPhrase(phraseUuid)) {
        auto refreshing = refreshCurrentPhrase();
        co_await refreshing;
    }
}

void RepeatScreen::cancelAndSkipLastAnswer(double hours) {
    start(cancelAndSkipLastAnswerTask(hours), "Undoing and skipping failed");
}

QCoro::Task<void> RepeatScreen::cancelAndSkipLastAnswerTask(double hours) {
    if (!m_lastAnswer || !m_lastAnswer->phraseUuid || m_busy) {
        co_return;
    }
    const BusyScope busy(ScreenLifetime(this), m_busy, answeringChanged());
    const DeckWatch deck = watchDeck();
    const core::Answer answer = *m_lastAnswer;
    const std::string phraseUuid = *answer.phraseUuid;

    auto cancelling = attempt(m_repeatController->cancelAndPostpone(phraseUuid, answer, hours));
    const Result<void> cancelled = co_await cancelling;
    if (!deck.alive()) {
        co_return;
    }
    if (!cancelled) {
        showActionError(repeat_texts::kUndoAndSkipFailed + cancelled.error());
        co_return;
    }
    if (!deck.key() || !deck()) {
        co_return;
    }
    const std::string deckUuid = *deck.key();
    const std::optional<db::Phrase> phrase = phraseIn(m_phrasesByUuid, phraseUuid);
    if (!phrase) {
        showActionInfo(repeat_texts::phraseNotFoundMessage(phraseUuid));
        auto loading = loadDeckData(deckUuid);
        co_await loading;
        co_return;
    }
    showActionInfo(repeat_texts::undoneAndSkippedMessage(hours, *phrase));
    RepeatActionCard card = UndoneAndSkippedCard{hours, *phrase};
    m_cache.invalidate(phraseUuid);
    if (isCurrentPhrase(phraseUuid)) {
        // The current phrase is postponed: another one is drawn.
        auto loading = loadDeckData(deckUuid, std::move(card));
        co_await loading;
        co_return;
    }
    RepeatScreenStore::instance().sharedActionCard = card;
    m_actionCard = std::move(card);
    rebuild();
    auto reloading = reloadAnswers(deckUuid);
    co_await reloading;
}

void RepeatScreen::skip(double hours) {
    start(skipTask(hours), "Skipping failed");
}

QCoro::Task<void> RepeatScreen::skipTask(double hours) {
    if (!CurrentChallenge::current()) {
        co_return;
    }
    const DeckWatch deck = watchDeck();
    const db::Phrase phrase = *CurrentChallenge::current();
    // The last-answer area and its undo controls stay empty while the
    // request runs.
    clearAnswerField();
    m_lastAnswer.reset();
    rebuild();

    auto postponing = attempt(m_repeatController->postpone(phrase.phraseUuid, hours));
    const Result<void> postponed = co_await postponing;
    if (!deck.alive()) {
        co_return;
    }
    if (!postponed) {
        // Nothing is reloaded: the last-answer area stays empty until the
        // next load.
        showActionError(repeat_texts::kPostponeFailed + postponed.error());
        co_return;
    }
    showActionInfo(repeat_texts::skippedMessage(hours, phrase));
    if (deck.key() && deck()) {
        auto loading = loadDeckData(*deck.key(), SkippedCard{hours, phrase});
        co_await loading;
    }
}

QCoro::Task<void> RepeatScreen::refreshCurrentPhrase() {
    if (!CurrentChallenge::current()) {
        co_return;
    }
    const DeckWatch deck = watchDeck();
    const std::string phraseUuid = CurrentChallenge::current()->phraseUuid;
    auto fetching = attempt(m_phrasesController->getByUuid(phraseUuid));
    Result<std::optional<db::Phrase>> fresh = co_await fetching;
    if (!fresh) {
        logRepeatWarning(repeat_texts::kRefreshPhraseFailed + fresh.error());
        co_return;
    }
    if (!deck()) {
        co_return;
    }
    // A skip may have drawn another phrase meanwhile; that one stays.
    if (fresh.value() && isCurrentPhrase(phraseUuid)) {
        CurrentChallenge::setCurrent(std::move(fresh.value()));
    }
    rebuild();
}

// --- Input history -----------------------------------------------------------------

void RepeatScreen::recordCancelledAnswer(BackendClientBase* client, const std::string& deckUuid,
                                         const db::Phrase& phrase) {
    sendHistoryItem(client, *m_clock, deckUuid, input_history::v1::HISTORY_TYPE_CANCELLED_ANSWER, phrase.content,
                    phrase.cue);
}

// --- Refresh and return --------------------------------------------------------------

QCoro::Task<void> RepeatScreen::refresh() {
    if (!m_selectedDeckUuid) {
        auto selecting = selectDeck();
        co_await selecting;
        co_return;
    }
    const ScreenLifetime screen(this);
    auto listing = refreshDictionaryList();
    const bool stillOnDeck = co_await listing;
    if (!stillOnDeck || !screen.alive() || !m_selectedDeckUuid) {
        co_return;
    }
    // Both at once: a new draw and the dictionary context.
    auto loading = loadDeckData(*m_selectedDeckUuid);
    auto contextLoading = refreshDictionaryContext(m_selectedDeckUuid);
    co_await loading;
    co_await contextLoading;
}

void RepeatScreen::didPopNext() {
    m_cache.clear();
    m_refills.voidAll();
    start(selectDeck(), "Choosing the deck failed");
}

}  // namespace mivor::ui
