// The review screen's state and flow. Each action is a coroutine started
// without being waited for; after each of its waits it checks, through a
// QPointer taken at its start, that the screen still exists, and through the
// deck it captured, that the screen still shows that deck. Failures are
// caught inside every coroutine: nothing escapes to the event loop.

#include "ui/repeat/repeat_screen.h"

#include "application/workers/dto/history_dto.h"
#include "core/app_logger.h"
#include "core/errors.h"
#include "ui/app/mivor_app_scope.h"
#include "ui/app/notifiers.h"
#include "ui/common/backend_client_base.h"
#include "ui/common/current_challenge.h"
#include "ui/common/guarded_start.h"
#include "ui/common/infinite_scroll_controller.h"
#include "ui/common/input_toggle.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/repeat_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_dropdown.h"
#include "ui/decks_common/deck_selector.h"
#include "ui/repeat/repeat_screen_texts.h"
#include "ui/repeat/review_panel.h"
#include "ui/shell/screen_shell.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kLoggerName = "main";

using core::failureText;

void logWarning(const std::string& message) {
    core::AppLogger::logNamed(kLoggerName, core::LogLevel::warning, message);
}

// The notifiers refuse to show before the application installed them; a
// screen used outside the application then only logs.
void showError(const std::string& message) {
    try {
        ErrorNotifier::showError(message);
    } catch (...) {
    }
}

void showInfo(const std::string& message) {
    try {
        InfoNotifier::showInfo(message);
    } catch (...) {
    }
}

// Sends `request` and forgets the outcome.
template <typename Request>
QCoro::Task<void> sendIgnoringOutcome(BackendClientBase* client, Request request) {
    try {
        auto sending = client->send(std::move(request));
        co_await sending;
    } catch (...) {
        // Input-history items are best effort: the worker keeps what it got.
    }
}

void sendHistoryItem(const QWidget* screen, const core::Clock& clock, const std::string& deckUuid,
                     input_history::v1::HistoryType historyType, const db::Phrase& phrase) {
    BackendClientBase* client = MivorAppScope::maybeOf(screen);
    if (client == nullptr) {
        return;
    }
    app::RecordHistoryItemRequest item;
    item.deckUuid = deckUuid;
    item.historyType = historyType;
    item.content = phrase.content;
    item.cue = phrase.cue;
    item.time = clock.now();
    startGuarded(sendIgnoringOutcome(client, std::move(item)), kLoggerName, "Recording a history item failed");
    app::SyncInputHistoryRequest sync;
    sync.deckUuid = deckUuid;
    sync.immediate = false;
    sync.onlyIfPending = false;
    startGuarded(sendIgnoringOutcome(client, std::move(sync)), kLoggerName, "Syncing the input history failed");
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

}  // namespace

RepeatScreen::RepeatScreen(RepeatScreenDependencies dependencies, QWidget* parent)
    : QWidget(parent),
      RouteSubscriberMixin(this, dependencies.routeObserver),
      m_decksController(dependencies.decksController),
      m_repeatController(dependencies.repeatController),
      m_settingsController(dependencies.settingsController),
      m_phrasesController(dependencies.phrasesController),
      m_clock(dependencies.clock != nullptr ? dependencies.clock : &core::systemClock()),
      m_timers(dependencies.timers),
      m_cache(*m_clock) {
    setObjectName(QStringLiteral("repeatScreen"));
    const QPointer<RepeatScreen> self(this);
    m_deckSelector = std::make_unique<DeckSelector>(*m_decksController, *m_settingsController,
                                                    [self] { return !self.isNull(); });
    buildWidgets();
    rebuild();
    start(loadRepeatOptions(), "Loading the repeat options failed");
    start(selectDeck(), "Choosing the deck failed");
}

RepeatScreen::~RepeatScreen() = default;

void RepeatScreen::start(QCoro::Task<void> task, const char* what) {
    startGuarded(std::move(task), kLoggerName, what);
}

// --- Widgets -------------------------------------------------------------------

void RepeatScreen::buildWidgets() {
    // The list is not paged: the near-bottom callback does nothing.
    m_infiniteScroll = new InfiniteScrollController([] {}, [] {}, this);

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("repeatHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);

    m_statsLabel = new QLabel(header);
    m_statsLabel->setObjectName(QStringLiteral("quickStats"));
    m_statsLabel->setTextFormat(Qt::PlainText);
    m_statsLabel->setToolTip(QString::fromUtf8(repeat_texts::kHeaderTooltip));
    headerRow->addWidget(m_statsLabel, 1, Qt::AlignLeft | Qt::AlignVCenter);

    m_inputToggle = new InputToggle(m_showInput, [this] { toggleInput(); }, header);
    m_inputToggle->setObjectName(QStringLiteral("inputToggle"));
    m_inputToggle->setToolTip(QString::fromUtf8(repeat_texts::kInputToggleTooltip));
    headerRow->addWidget(m_inputToggle, 1, Qt::AlignCenter);

    m_deckDropdown = new DeckDropdown(m_decks, m_selectedDeckUuid,
                                      [this](const std::string& deckUuid) { changeDeck(deckUuid); }, {}, header);
    m_deckDropdown->setObjectName(QStringLiteral("deckDropdown"));
    headerRow->addWidget(m_deckDropdown, 1, Qt::AlignRight | Qt::AlignVCenter);

    m_panel = new RepeatReviewPanel(nullptr, m_timers);
    m_panel->setObjectName(QStringLiteral("reviewPanel"));

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);

    // The answer-history list below the divider and the row over it (bulk
    // actions, go-up button) hold nothing yet.
    auto* history = new QWidget;
    history->setObjectName(QStringLiteral("answerHistory"));
    auto* overlay = new QWidget;
    overlay->setObjectName(QStringLiteral("repeatOverlay"));

    ScreenShellOptions options;
    options.title = QString::fromUtf8(repeat_texts::kTitle);
    options.helpText = QString::fromUtf8(repeat_texts::kHelpText);
    options.children = {header, m_panel, divider, history};
    options.infiniteScrollController = m_infiniteScroll;
    options.overlay = overlay;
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
    m_statsLabel->setText(
        QString::fromStdString(repeat_texts::headerText(m_selectedDeckUuid.has_value(), m_answeredToday, m_dueCount)));
    m_inputToggle->setActive(m_showInput);
    m_deckDropdown->setSelectedUuid(m_selectedDeckUuid);
    m_panel->setVisible(m_decks && !m_decks->empty());
    rebuildPanel();
}

void RepeatScreen::rebuildPanel() {
    RepeatReviewPanelFields fields;
    fields.phrase = CurrentChallenge::current();
    fields.lastAnswer = m_lastAnswer;
    if (m_lastAnswer && m_lastAnswer->phraseUuid) {
        if (const auto phrase = phraseIn(m_phrasesByUuid, *m_lastAnswer->phraseUuid)) {
            fields.lastAnswerContent = QString::fromStdString(phrase->content);
        }
    }
    fields.showInput = m_showInput;
    if (m_deckLanguage) {
        fields.language = QString::fromStdString(*m_deckLanguage);
    }
    fields.onGrade = [this](bool correct) { grade(correct); };
    fields.onMarkLastAnswer = [this](bool correct) { markLastAnswer(correct); };
    fields.onSkip = [this](double hours) { skip(hours); };
    if (m_lastAnswer) {
        fields.onCancelLastAnswer = [this] { cancelLastAnswer(); };
        fields.onCancelAndSkipLastAnswer = [this](double hours) { cancelAndSkipLastAnswer(hours); };
    }
    m_panel->setFields(std::move(fields));
}

void RepeatScreen::clearAnswerField() {
    m_panel->answerField()->clear();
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
        try {
            m_deckTargetLanguages = deck.targetLanguageList();
        } catch (...) {
            // A malformed language list reads as none.
        }
        return;
    }
}

void RepeatScreen::setAnswers(std::vector<core::Answer> answers, std::map<std::string, db::Phrase> phrasesByUuid) {
    m_answers = std::move(answers);
    m_phrasesByUuid = std::move(phrasesByUuid);
    m_lastAnswer = m_answers.empty() ? std::nullopt : std::optional<core::Answer>(m_answers.front());
}

// --- Options -------------------------------------------------------------------

QCoro::Task<void> RepeatScreen::loadRepeatOptions() {
    const QPointer<RepeatScreen> self(this);
    std::optional<db::RepeatOptions> options;
    try {
        auto loading = m_repeatController->loadOptions();
        options = co_await loading;
    } catch (...) {
        logWarning(repeat_texts::kLoadOptionsFailed + failureText(std::current_exception()));
    }
    if (!self || !options) {
        co_return;
    }
    m_showInput = options->showInput;
    rebuild();
}

void RepeatScreen::toggleInput() {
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
    const QPointer<RepeatScreen> self(this);
    std::optional<std::string> failure;
    try {
        db::RepeatOptions options;
        options.showInput = showInput;
        auto saving = m_repeatController->saveOptions(options);
        co_await saving;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (self && failure) {
        showError(repeat_texts::kSaveOptionsFailed + *failure);
    }
}

// --- Deck choice and loads -----------------------------------------------------

QCoro::Task<void> RepeatScreen::selectDeck() {
    const QPointer<RepeatScreen> self(this);
    DeckSelector::CurrentUuid currentUuid = [self]() -> std::optional<std::string> {
        return self ? self->m_selectedDeckUuid : std::nullopt;
    };
    auto selecting = m_deckSelector->select(std::move(currentUuid));
    std::optional<DeckSelectorResult> result = co_await selecting;
    if (!result || !self) {
        co_return;
    }
    m_decks = std::move(result->decks);
    m_selectedDeckUuid = result->selectedUuid;
    selectDeckLanguages();
    // Only here: a new list closes the dropdown's menu.
    m_deckDropdown->setDecks(m_decks);
    rebuild();

    if (result->changed && result->selectedUuid) {
        const std::string deckUuid = *result->selectedUuid;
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
            if (!loaded && self && stillOn(deckUuid)) {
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
        co_return false;
    }
    const QPointer<RepeatScreen> self(this);
    std::vector<db::Phrase> due;
    try {
        auto fetching = m_repeatController->getPhrasesForReview(deckUuid);
        due = co_await fetching;
    } catch (...) {
        logWarning(repeat_texts::kCheckDueFailed + failureText(std::current_exception()));
        co_return false;
    }
    if (!self || !stillOn(deckUuid) || due.empty()) {
        co_return false;
    }
    auto loading = loadDeckData(deckUuid, std::nullopt, std::nullopt, std::move(due));
    co_await loading;
    co_return true;
}

QCoro::Task<void> RepeatScreen::loadDeckData(std::string deckUuid, std::optional<RepeatActionCard> actionCard,
                                             std::optional<std::string> justAnsweredPhraseUuid,
                                             std::optional<std::vector<db::Phrase>> phrases) {
    const QPointer<RepeatScreen> self(this);
    m_cache.clear();
    ++m_refillGeneration;
    start(loadQuickStats(deckUuid), "Loading the quick statistics failed");

    // Both requests run at once; the tasks start when they are made.
    std::optional<QCoro::Task<std::vector<db::Phrase>>> dueTask;
    if (!phrases) {
        dueTask.emplace(m_repeatController->getPhrasesForReview(deckUuid));
    }
    QCoro::Task<GetLatestAnswersOutput> answersTask = m_repeatController->getLatestAnswers(deckUuid);
    std::vector<db::Phrase> due;
    GetLatestAnswersOutput latest;
    std::optional<std::string> failure;
    try {
        if (phrases) {
            due = std::move(*phrases);
        } else {
            due = co_await *dueTask;
        }
        latest = co_await answersTask;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self || !stillOn(deckUuid)) {
        co_return;
    }
    if (failure) {
        showError(repeat_texts::kLoadDeckDataFailed + *failure);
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

    RepeatScreenStore& store = RepeatScreenStore::instance();
    CurrentChallenge::setCurrent(std::move(first));
    store.sharedPhraseDeckUuid = deckUuid;
    store.sharedActionCard = actionCard;
    store.sharedLookupCache.reset();
    m_lookupsInFlight.clear();
    m_failedLookups.clear();
    m_deckDataLoaded = true;

    m_lookupCache.reset();
    setAnswers(std::move(latest.answers), std::move(latest.phrasesByUuid));
    clearAnswerField();
    m_actionCard = std::move(actionCard);
    rebuild();
}

QCoro::Task<void> RepeatScreen::reloadAnswers(std::string deckUuid) {
    const QPointer<RepeatScreen> self(this);
    start(loadQuickStats(deckUuid), "Loading the quick statistics failed");
    GetLatestAnswersOutput latest;
    std::optional<std::string> failure;
    try {
        auto fetching = m_repeatController->getLatestAnswers(deckUuid);
        latest = co_await fetching;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self || !stillOn(deckUuid)) {
        co_return;
    }
    if (failure) {
        showError(repeat_texts::kLoadAnswersFailed + *failure);
        co_return;
    }
    setAnswers(std::move(latest.answers), std::move(latest.phrasesByUuid));
    rebuild();
}

QCoro::Task<void> RepeatScreen::loadQuickStats(std::string deckUuid) {
    const QPointer<RepeatScreen> self(this);
    std::optional<QuickStatsOutput> stats;
    try {
        auto fetching = m_repeatController->getQuickStats(deckUuid);
        stats = co_await fetching;
    } catch (...) {
        // The header then reads "-- / --".
    }
    if (!self || !stillOn(deckUuid)) {
        co_return;
    }
    m_dueCount = stats ? std::optional<std::int64_t>(stats->dueCount) : std::nullopt;
    m_answeredToday = stats ? std::optional<std::int64_t>(stats->answeredToday) : std::nullopt;
    rebuild();
}

void RepeatScreen::changeDeck(const std::string& deckUuid) {
    CurrentChallenge::setCurrent(std::nullopt);
    m_selectedDeckUuid = deckUuid;
    selectDeckLanguages();
    m_answers.clear();
    m_phrasesByUuid.clear();
    m_lastAnswer.reset();
    m_dueCount.reset();
    m_answeredToday.reset();
    clearAnswerField();
    rebuild();
    startGuarded(
        [](SettingsControllerImpl* settings, std::string deck) -> QCoro::Task<void> {
            try {
                auto saving = settings->saveLastUsedDeckUuid(std::move(deck));
                co_await saving;
            } catch (...) {
                // The choice still holds for this screen.
            }
        }(m_settingsController, deckUuid),
        kLoggerName, "Saving the last used deck failed");
    start(loadDeckData(deckUuid), "Loading the deck failed");
}

// --- Grading and the prefetch ----------------------------------------------------

void RepeatScreen::grade(bool correct) {
    start(gradeTask(correct), "Grading failed");
}

QCoro::Task<void> RepeatScreen::gradeTask(bool correct) {
    if (!CurrentChallenge::current() || m_busy) {
        co_return;
    }
    // Set before the first wait: the task runs up to it within this call, so
    // a second click finds the flag.
    m_busy = true;
    const QPointer<RepeatScreen> self(this);
    const db::Phrase phrase = *CurrentChallenge::current();
    const std::optional<std::string> deckUuid = m_selectedDeckUuid;
    const core::UtcMicros answeredAt = m_clock->now();

    // Shown at once, before the worker confirms it.
    m_lastAnswer = core::Answer(answeredAt, correct, phrase.phraseUuid);
    m_phrasesByUuid[phrase.phraseUuid] = phrase;
    rebuild();

    std::optional<std::string> failure;
    try {
        auto recording = m_repeatController->recordAnswer(phrase.phraseUuid, answeredAt, correct);
        co_await recording;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // The optimistic last answer stays until the next reload.
        showError(repeat_texts::kRecordFailed + *failure);
        m_busy = false;
        co_return;
    }
    if (!deckUuid) {
        m_busy = false;
        co_return;
    }
    recordAnswered(*deckUuid, phrase);
    if (!stillOn(deckUuid)) {
        m_busy = false;
        co_return;
    }

    if (std::optional<db::Phrase> next = m_cache.takeIfDifferentFrom(phrase.phraseUuid)) {
        CurrentChallenge::setCurrent(std::move(next));
        m_lookupsInFlight.clear();
        m_failedLookups.clear();
        m_actionCard.reset();
        m_lookupCache.reset();
        rebuild();
        RepeatScreenStore& store = RepeatScreenStore::instance();
        store.sharedActionCard.reset();
        store.sharedLookupCache.reset();
        auto reloading = reloadAnswers(*deckUuid);
        co_await reloading;
        if (!self) {
            co_return;
        }
        if (stillOn(deckUuid)) {
            start(fireRefill(*deckUuid), "Prefetching the next phrase failed");
        }
        m_busy = false;
        co_return;
    }
    // The answered phrase comes back at once only when it is the only one
    // due; it never goes into the slot.
    auto loading = loadDeckData(*deckUuid, std::nullopt, phrase.phraseUuid);
    co_await loading;
    if (self) {
        m_busy = false;
    }
}

QCoro::Task<void> RepeatScreen::fireRefill(std::string deckUuid) {
    if (m_refillInFlight) {
        co_return;
    }
    m_refillInFlight = true;
    const int generation = m_refillGeneration;
    const QPointer<RepeatScreen> self(this);
    std::optional<std::vector<db::Phrase>> due;
    try {
        auto fetching = m_repeatController->getPhrasesForReview(deckUuid);
        due = co_await fetching;
    } catch (...) {
        // The slot stays empty; the next grade takes the full load.
    }
    if (!self) {
        co_return;
    }
    m_refillInFlight = false;
    if (!due || generation != m_refillGeneration || !stillOn(deckUuid)) {
        co_return;
    }
    const auto& current = CurrentChallenge::current();
    for (db::Phrase& candidate : *due) {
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
    m_busy = true;
    const QPointer<RepeatScreen> self(this);
    const core::Answer original = *m_lastAnswer;
    const std::string phraseUuid = *original.phraseUuid;
    const std::optional<std::string> deckUuid = m_selectedDeckUuid;
    m_lastAnswer = core::Answer(original.timestamp, correct, original.phraseUuid);
    rebuild();

    std::optional<std::string> failure;
    try {
        auto marking = m_phrasesController->setAnswerCorrectness(phraseUuid, original, correct);
        co_await marking;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        showError(repeat_texts::kUpdateAnswerFailed + *failure);
    } else {
        m_cache.invalidate(phraseUuid);
    }
    // Reloading shows the stored correctness, whichever way it went.
    if (deckUuid && stillOn(deckUuid)) {
        auto reloading = reloadAnswers(*deckUuid);
        co_await reloading;
    }
    if (self) {
        m_busy = false;
    }
}

void RepeatScreen::cancelLastAnswer() {
    start(cancelLastAnswerTask(), "Undoing the last answer failed");
}

QCoro::Task<void> RepeatScreen::cancelLastAnswerTask() {
    if (!m_lastAnswer || m_busy) {
        co_return;
    }
    m_busy = true;
    const core::Answer answer = *m_lastAnswer;
    if (!answer.phraseUuid) {
        m_busy = false;
        co_return;
    }
    const QPointer<RepeatScreen> self(this);
    const std::string phraseUuid = *answer.phraseUuid;
    const std::optional<std::string> deckUuid = m_selectedDeckUuid;
    // What the history item names when another deck is shown by the time
    // the undo is confirmed.
    const std::optional<db::Phrase> phraseAtStart = phraseIn(m_phrasesByUuid, phraseUuid);

    std::optional<std::string> failure;
    try {
        auto cancelling = m_phrasesController->cancelAnswer(phraseUuid, answer);
        co_await cancelling;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        showError(repeat_texts::kUndoFailed + *failure);
        m_busy = false;
        co_return;
    }
    if (!deckUuid) {
        m_busy = false;
        co_return;
    }
    if (!stillOn(deckUuid)) {
        if (phraseAtStart) {
            showInfo(repeat_texts::undoneMessage(*phraseAtStart));
            recordCancelledAnswer(*deckUuid, *phraseAtStart);
        }
        m_busy = false;
        co_return;
    }

    const std::optional<db::Phrase> phrase = phraseIn(m_phrasesByUuid, phraseUuid);
    if (!phrase) {
        showInfo(repeat_texts::phraseNotFoundMessage(phraseUuid));
        auto loading = loadDeckData(*deckUuid);
        co_await loading;
    } else {
        showInfo(repeat_texts::undoneMessage(*phrase));
        recordCancelledAnswer(*deckUuid, *phrase);
        const RepeatActionCard card = UndoneCard{*phrase};
        m_cache.invalidate(phraseUuid);
        RepeatScreenStore::instance().sharedActionCard = card;
        m_actionCard = card;
        rebuild();
        auto reloading = reloadAnswers(*deckUuid);
        co_await reloading;
        if (self && stillOn(deckUuid) && isCurrentPhrase(phraseUuid)) {
            auto refreshing = refreshCurrentPhrase();
            co_await refreshing;
        }
    }
    if (self) {
        m_busy = false;
    }
}

void RepeatScreen::cancelAndSkipLastAnswer(double hours) {
    start(cancelAndSkipLastAnswerTask(hours), "Undoing and skipping failed");
}

QCoro::Task<void> RepeatScreen::cancelAndSkipLastAnswerTask(double hours) {
    if (!m_lastAnswer || m_busy) {
        co_return;
    }
    m_busy = true;
    const core::Answer answer = *m_lastAnswer;
    if (!answer.phraseUuid) {
        m_busy = false;
        co_return;
    }
    const QPointer<RepeatScreen> self(this);
    const std::string phraseUuid = *answer.phraseUuid;
    const std::optional<std::string> deckUuid = m_selectedDeckUuid;

    std::optional<std::string> failure;
    try {
        auto cancelling = m_repeatController->cancelAndPostpone(phraseUuid, answer, hours);
        co_await cancelling;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        showError(repeat_texts::kUndoAndSkipFailed + *failure);
        m_busy = false;
        co_return;
    }
    if (deckUuid && stillOn(deckUuid)) {
        const std::optional<db::Phrase> phrase = phraseIn(m_phrasesByUuid, phraseUuid);
        if (!phrase) {
            showInfo(repeat_texts::phraseNotFoundMessage(phraseUuid));
            auto loading = loadDeckData(*deckUuid);
            co_await loading;
        } else {
            showInfo(repeat_texts::undoneAndSkippedMessage(hours, *phrase));
            RepeatActionCard card = UndoneAndSkippedCard{hours, *phrase};
            m_cache.invalidate(phraseUuid);
            if (isCurrentPhrase(phraseUuid)) {
                // The current phrase is postponed: another one is drawn.
                auto loading = loadDeckData(*deckUuid, std::move(card));
                co_await loading;
            } else {
                RepeatScreenStore::instance().sharedActionCard = card;
                m_actionCard = std::move(card);
                rebuild();
                auto reloading = reloadAnswers(*deckUuid);
                co_await reloading;
            }
        }
    }
    if (self) {
        m_busy = false;
    }
}

void RepeatScreen::skip(double hours) {
    start(skipTask(hours), "Skipping failed");
}

QCoro::Task<void> RepeatScreen::skipTask(double hours) {
    if (!CurrentChallenge::current()) {
        co_return;
    }
    const QPointer<RepeatScreen> self(this);
    const db::Phrase phrase = *CurrentChallenge::current();
    const std::optional<std::string> deckUuid = m_selectedDeckUuid;
    // The last-answer area and its undo controls stay empty while the
    // request runs.
    clearAnswerField();
    m_lastAnswer.reset();
    rebuild();

    std::optional<std::string> failure;
    try {
        auto postponing = m_repeatController->postpone(phrase.phraseUuid, hours);
        co_await postponing;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // Nothing is reloaded: the last-answer area stays empty until the
        // next load.
        showError(repeat_texts::kPostponeFailed + *failure);
        co_return;
    }
    showInfo(repeat_texts::skippedMessage(hours, phrase));
    if (deckUuid && stillOn(deckUuid)) {
        auto loading = loadDeckData(*deckUuid, SkippedCard{hours, phrase});
        co_await loading;
    }
}

QCoro::Task<void> RepeatScreen::refreshCurrentPhrase() {
    if (!CurrentChallenge::current()) {
        co_return;
    }
    const QPointer<RepeatScreen> self(this);
    const std::string phraseUuid = CurrentChallenge::current()->phraseUuid;
    const std::optional<std::string> deckUuid = m_selectedDeckUuid;
    std::optional<db::Phrase> fresh;
    try {
        auto fetching = m_phrasesController->getByUuid(phraseUuid);
        fresh = co_await fetching;
    } catch (...) {
        logWarning(repeat_texts::kRefreshPhraseFailed + failureText(std::current_exception()));
        co_return;
    }
    if (!self || !stillOn(deckUuid)) {
        co_return;
    }
    // A skip may have drawn another phrase meanwhile; that one stays.
    if (fresh && isCurrentPhrase(phraseUuid)) {
        CurrentChallenge::setCurrent(std::move(fresh));
    }
    rebuild();
}

// --- Input history -----------------------------------------------------------------

void RepeatScreen::recordAnswered(const std::string& deckUuid, const db::Phrase& phrase) {
    sendHistoryItem(this, *m_clock, deckUuid, input_history::v1::HISTORY_TYPE_ANSWER, phrase);
}

void RepeatScreen::recordCancelledAnswer(const std::string& deckUuid, const db::Phrase& phrase) {
    sendHistoryItem(this, *m_clock, deckUuid, input_history::v1::HISTORY_TYPE_CANCELLED_ANSWER, phrase);
}

// --- Refresh and return --------------------------------------------------------------

QCoro::Task<void> RepeatScreen::refresh() {
    if (!m_selectedDeckUuid) {
        auto selecting = selectDeck();
        co_await selecting;
        co_return;
    }
    auto loading = loadDeckData(*m_selectedDeckUuid);
    co_await loading;
}

void RepeatScreen::didPopNext() {
    m_cache.clear();
    ++m_refillGeneration;
    start(selectDeck(), "Choosing the deck failed");
}

}  // namespace mivor::ui
