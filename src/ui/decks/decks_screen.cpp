// The decks screen's state and flows. Each flow is a coroutine started
// without being waited for; it awaits the controllers through attempt() and
// checks after each wait that the screen still exists (and, for a load or a
// prediction, that its Newest ticket is still current: no load started
// since). A deck's "Edit" and "Delete" hold the deck's WorkCount from their
// press to the end of their reload; a press that finds it held waits for it.

#include "ui/decks/decks_screen.h"

#include "core/white_space.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/deck_languages.h"
#include "ui/common/go_up_button.h"
#include "ui/common/guarded_start.h"
#include "ui/common/infinite_scroll_controller.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks/busy_push_button.h"
#include "ui/decks/deck_dialog_rules.h"
#include "ui/foundation/confirm_delete.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/foundation/opener_button.h"
#include "ui/foundation/top_page_watch.h"
#include "ui/foundation/screen_action.h"
#include "ui/shell/screen_shell.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kDecksHelpText =
    "Decks are collections of phrases grouped by language or topic. Each deck is reviewed independently, so you "
    "can focus on one language at a time.\n"
    "\n"
    "Tap \"+ NEW DECK\" to create a new deck. Use the Edit button to rename a deck or change its "
    "language. Use the Delete button to permanently remove a deck and all its phrases.";

// Both recalculations are sent before either is awaited; neither throws.
QCoro::Task<DeckRefreshResults> recalculateDeck(DecksController* decks, std::string deckUuid) {
    QCoro::Task<RecalculationResult> schedule = decks->recalculateNextRepeatAt(deckUuid);
    QCoro::Task<RecalculationResult> stats = decks->recalculateStats(deckUuid);
    DeckRefreshResults results;
    results.schedule = co_await schedule;
    results.stats = co_await stats;
    co_return results;
}

// Awaits a task nobody needs the answer of any more, so it runs to its end.
template <typename T>
QCoro::Task<void> drain(QCoro::Task<T> task) {
    co_await task;
}

QString lowerLabel(const PredictionPeriod& period) {
    return QString::fromUtf8(period.label).toLower();
}

// Lower-cased names in UTF-16 code-unit order; equal ones keep their order.
void sortForDisplay(std::vector<db::Deck>& decks) {
    std::stable_sort(decks.begin(), decks.end(), [](const db::Deck& a, const db::Deck& b) {
        return utf16Less(QString::fromStdString(a.name).toLower(), QString::fromStdString(b.name).toLower());
    });
}

// Whether `widget` or a parent of it up to `within` was hidden on purpose;
// a widget just added to a shown layout counts as shown, as it shows a turn
// later.
bool hiddenWithin(const QWidget& widget, const QWidget& within) {
    for (const QWidget* at = &widget; at != nullptr && at != &within; at = at->parentWidget()) {
        if (at->isHidden() && at->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            return true;
        }
    }
    return false;
}

}  // namespace

DecksScreen::DecksScreen(DecksController& decksController, SettingsControllerImpl& settingsController,
                         QWidget* parent)
    : QWidget(parent), m_decksController(&decksController), m_settingsController(&settingsController) {
    setObjectName(QStringLiteral("decksScreen"));
    buildWidgets();
    rebuild();
    startScreenAction(loadDecks(), "Loading decks failed");
}

DecksScreen::~DecksScreen() {
    m_infiniteScroll->dispose();
}

void DecksScreen::buildWidgets() {
    // The list is not paged; a scroll only moves the go-up button.
    m_infiniteScroll = new InfiniteScrollController(
        [] {},
        [this] {
            if (m_goUp != nullptr) {
                m_goUp->setOpacity(m_infiniteScroll->goUpOpacity());
            }
        },
        this);

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("decksContent"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* overlay = new QWidget;
    overlay->setObjectName(QStringLiteral("decksOverlay"));
    m_goUp = new GoUpButton([this] { startGuarded(m_infiniteScroll->goUp(), "main", "Going up failed"); }, overlay);
    m_goUp->setOpacity(0);
    auto* overlayColumn = new QVBoxLayout(overlay);
    overlayColumn->setContentsMargins(0, 0, 16, 16);
    overlayColumn->addStretch(1);
    overlayColumn->addWidget(m_goUp, 0, Qt::AlignRight | Qt::AlignBottom);

    ScreenShellOptions options;
    options.title = QStringLiteral("Decks");
    options.helpText = QString::fromUtf8(kDecksHelpText);
    options.children = {m_content};
    options.infiniteScrollController = m_infiniteScroll;
    options.overlay = overlay;
    options.onRefresh = [this] { return loadDecks(); };
    options.topPadding = 18;
    m_shell = new ScreenShell(std::move(options), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
}

std::vector<DeckCard*> DecksScreen::cards() const {
    std::vector<DeckCard*> found;
    auto* column = m_content->layout();
    for (int i = 0; i < column->count(); ++i) {
        if (auto* card = qobject_cast<DeckCard*>(column->itemAt(i)->widget())) {
            found.push_back(card);
        }
    }
    return found;
}

std::optional<DecksScreen::ListControl> DecksScreen::focusedControl() const {
    // The window's own focus: also while a dialog over it has the keyboard.
    const QWidget* focused = window()->focusWidget();
    if (focused == nullptr) {
        return std::nullopt;
    }
    if (focused == m_newDeck) {
        return ListControl{ListControl::Kind::newDeck, {}};
    }
    for (DeckCard* card : cards()) {
        if (focused == card->editButton()) {
            return ListControl{ListControl::Kind::edit, card->fields().deck.deckUuid};
        }
        if (focused == card->deleteButton()) {
            return ListControl{ListControl::Kind::remove, card->fields().deck.deckUuid};
        }
        for (std::size_t period = 0; period < kPredictionPeriods.size(); ++period) {
            if (focused == estimateLink(*card, period)) {
                return ListControl{ListControl::Kind::estimate, card->fields().deck.deckUuid, period};
            }
        }
    }
    return std::nullopt;
}

QWidget* DecksScreen::controlWidget(const ListControl& control) const {
    if (control.kind == ListControl::Kind::newDeck) {
        return m_newDeck;
    }
    for (DeckCard* card : cards()) {
        if (card->fields().deck.deckUuid != control.deckUuid) {
            continue;
        }
        switch (control.kind) {
            case ListControl::Kind::edit:
                return card->editButton();
            case ListControl::Kind::remove:
                return card->deleteButton();
            case ListControl::Kind::estimate:
                // The link pressed replaces itself with the progress and
                // then the number: the focus goes on to the next control,
                // or back to the one before when the list has none after.
                if (QWidget* link = estimateLink(*card, control.period)) {
                    return link;
                }
                if (QWidget* next = stopBeside(*card->valueCell(control.period), true)) {
                    return next;
                }
                return stopBeside(*card->valueCell(control.period), false);
            case ListControl::Kind::newDeck:
                break;
        }
    }
    return nullptr;
}

QWidget* DecksScreen::estimateLink(const DeckCard& card, std::size_t period) {
    return card.valueCell(period)->findChild<QWidget*>(QStringLiteral("estimate"));
}

QWidget* DecksScreen::stopBeside(QWidget& widget, bool after) const {
    // The list's controls stand in the focus chain in the order they were
    // made, the order they are read in.
    const auto step = [after](QWidget* from) { return after ? from->nextInFocusChain() : from->previousInFocusChain(); };
    for (QWidget* next = step(&widget); next != nullptr && next != &widget; next = step(next)) {
        if (!m_content->isAncestorOf(next)) {
            return nullptr;
        }
        if ((next->focusPolicy() & Qt::TabFocus) != 0 && next->isEnabled() && !hiddenWithin(*next, *m_content) &&
            !widget.isAncestorOf(next)) {
            return next;
        }
    }
    return nullptr;
}

void DecksScreen::rebuild() {
    // The control that has the focus gets it again once made anew; one
    // whose focus waited on the anchor through a load gets it back, unless
    // the user moved it meanwhile.
    QWidget* anchor = m_shell->navigateOnKeys();
    const QWidget* focused = window()->focusWidget();
    std::optional<ListControl> focusBack = focusedControl();
    if (!focusBack && focused == anchor) {
        focusBack = m_focusBack;
    }
    m_focusBack.reset();
    if (focusBack && focused != anchor) {
        // Qt would hand the focus of a control it hides on to the next one
        // of the chain, which goes too; the anchor holds it meanwhile.
        anchor->setFocus(Qt::OtherFocusReason);
    }

    auto* column = static_cast<QVBoxLayout*>(m_content->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_newDeck = nullptr;
    m_loadingIndicator = nullptr;

    if (m_loading) {
        // Only the indicator, centred in a box as tall as the view.
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("decksLoading"));
        box->setMinimumHeight(std::max(200, m_shell->scrollView()->viewport()->height() - 40));
        auto* centre = new QVBoxLayout(box);
        m_loadingIndicator = new BusyIndicator(box);
        m_loadingIndicator->setObjectName(QStringLiteral("decksLoadingIndicator"));
        centre->addWidget(m_loadingIndicator, 0, Qt::AlignCenter);
        column->addWidget(box);
        m_focusBack = focusBack;
        return;
    }

    m_newDeck = new BusyPushButton(QStringLiteral("+ NEW DECK"));
    m_newDeck->setObjectName(QStringLiteral("newDeckButton"));
    m_newDeck->setToolTip(QStringLiteral("Create a new vocabulary deck"));
    m_newDeck->setBusy(creating());
    markOpensOnly(*m_newDeck);
    connect(m_newDeck, &QPushButton::clicked, this, [this] { createDeck(); });
    column->addWidget(m_newDeck, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    for (const db::Deck& deck : m_decks) {
        DeckCardFields fields;
        fields.deck = deck;
        const auto count = m_phraseCounts.find(deck.deckUuid);
        fields.phraseCount = count != m_phraseCounts.end() ? count->second : 0;
        const auto quantity = m_learnedQuantities.find(deck.deckUuid);
        fields.learnedQuantity = quantity != m_learnedQuantities.end() ? quantity->second : 0;
        for (const PredictionPeriod& period : kPredictionPeriods) {
            const auto cell = m_predictions.find({deck.deckUuid, period.hours});
            fields.predictions[period.hours] = cell != m_predictions.end() ? cell->second : PredCell(PredLoading{});
        }
        fields.saving = deckWaiting(deck.deckUuid);
        fields.onEdit = [this, deck] { editDeck(deck); };
        fields.onDelete = [this, deck] { deleteDeck(deck); };
        fields.onEstimate = [this, deck](double hours) { requestPrediction(deck, hours); };
        column->addWidget(new DeckCard(std::move(fields)));
    }
    if (focusBack) {
        if (QWidget* control = controlWidget(*focusBack)) {
            // A widget added to a shown layout shows a turn later, and a
            // hidden one takes no focus.
            control->show();
            control->setFocus(Qt::OtherFocusReason);
        }
    }
}

QCoro::Task<void> DecksScreen::loadDecks() {
    const Newest::Ticket current = m_loads.take();
    // Every write confirmed so far was stored before this load reads.
    m_writesSinceLoad.clear();
    m_loading = true;
    m_predictions.clear();
    rebuild();

    DecksController* decksController = m_decksController;

    std::string failure;
    std::vector<db::Deck> decks;
    std::map<std::string, std::int64_t> counts;
    std::map<std::string, double> quantities;
    Result<std::vector<db::Deck>> all = co_await attempt(decksController->getAll());
    // Gone, or a newer load started: nothing of this one is shown, and the
    // controller may be gone with the screen.
    if (!current()) {
        co_return;
    }
    if (!all) {
        failure = all.error();
    } else {
        decks = std::move(all.value());
        sortForDisplay(decks);
        if (!decks.empty()) {
            std::vector<std::string> uuids;
            uuids.reserve(decks.size());
            for (const db::Deck& deck : decks) {
                uuids.push_back(deck.deckUuid);
            }
            // Both are sent before either answer is awaited.
            QCoro::Task<Result<std::map<std::string, std::int64_t>>> countsTask =
                attempt(decksController->getPhraseCounts(uuids));
            QCoro::Task<Result<std::map<std::string, double>>> quantitiesTask =
                attempt(decksController->getLearnedPhraseQuantities(uuids));
            Result<std::map<std::string, std::int64_t>> countsResult = co_await countsTask;
            if (!countsResult) {
                failure = countsResult.error();
                // The quantities' answer is no longer needed; the request
                // still runs to its end.
                startGuarded(drain(std::move(quantitiesTask)), "main", "Loading quantities failed");
            } else {
                counts = std::move(countsResult.value());
                Result<std::map<std::string, double>> quantitiesResult = co_await quantitiesTask;
                if (!quantitiesResult) {
                    failure = quantitiesResult.error();
                } else {
                    quantities = std::move(quantitiesResult.value());
                }
            }
        }
    }
    if (!current()) {
        co_return;
    }
    if (!failure.empty()) {
        // The cards of the previous load stay; their cells have no entry.
        m_loading = false;
        rebuild();
        showActionError("Error loading decks: " + failure);
        co_return;
    }
    // The read may have come before a write confirmed since.
    for (const ConfirmedWrite& write : m_writesSinceLoad) {
        applyWrite(decks, write);
    }
    std::map<std::pair<std::string, double>, PredCell> predictions;
    for (const db::Deck& deck : decks) {
        for (const PredictionPeriod& period : kPredictionPeriods) {
            predictions[{deck.deckUuid, period.hours}] = PredIdle{};
        }
    }
    m_decks = std::move(decks);
    m_phraseCounts = std::move(counts);
    m_learnedQuantities = std::move(quantities);
    m_predictions = std::move(predictions);
    m_loading = false;
    rebuild();
}

void DecksScreen::requestPrediction(const db::Deck& deck, double hours) {
    const auto period = std::find_if(kPredictionPeriods.begin(), kPredictionPeriods.end(),
                                     [hours](const PredictionPeriod& candidate) { return candidate.hours == hours; });
    if (period == kPredictionPeriods.end()) {
        return;
    }
    m_predictions[{deck.deckUuid, hours}] = PredLoading{};
    rebuild();
    startScreenAction(startPrediction(m_loads.watch(), deck, *period), "Predicting reviews failed");
}

QCoro::Task<void> DecksScreen::startPrediction(Newest::Ticket sameLoad, db::Deck deck, PredictionPeriod period) {
    const PredictMinRepsResult result = co_await m_decksController->predictMinReps(deck.deckUuid, period.hours);
    if (!sameLoad()) {
        co_return;
    }
    if (result.success) {
        m_predictions[{deck.deckUuid, period.hours}] = PredSuccess{result.minReps};
        rebuild();
        co_return;
    }
    m_predictions[{deck.deckUuid, period.hours}] = PredFailure{};
    rebuild();
    // The worker's text is not shown.
    showActionError("Failed to calculate the minimum number of reviews for deck " + deck.name + " within period " +
                    lowerLabel(period).toStdString());
}

void DecksScreen::createDeck() {
    if (!creating()) {
        startScreenAction(createDeckTask(), "Creating a deck failed");
        return;
    }
    if (m_newDeckPressKept) {
        // One press waits: a double click opens one dialog.
        return;
    }
    m_newDeckPressKept = true;
    auto onTop = std::make_unique<TopPageWatch>(this, [this] { return controlWidget({ListControl::Kind::newDeck, {}}); });
    startScreenAction(keepNewDeckPress(std::move(onTop)), "Waiting for the deck's creation failed");
}

QCoro::Task<void> DecksScreen::keepNewDeckPress(std::unique_ptr<TopPageWatch> onTop) {
    const ScreenLifetime screen(this);
    co_await m_creating.untilIdle();
    if (!screen.alive()) {
        co_return;
    }
    m_newDeckPressKept = false;
    // The user moved on meanwhile (a page, dialog or the drawer over the
    // screen, a press elsewhere): the press is dropped rather than opening
    // over what they turned to, or later on the return.
    if (onTop->held()) {
        createDeck();
    }
}

void DecksScreen::showCreating() {
    // In place: a rebuild would take the focus from the button.
    if (m_newDeck != nullptr) {
        m_newDeck->setBusy(creating());
    }
}

void DecksScreen::editDeck(const db::Deck& deck) {
    pressDeck(deck.deckUuid, DeckAction::edit);
}

void DecksScreen::deleteDeck(const db::Deck& deck) {
    pressDeck(deck.deckUuid, DeckAction::remove);
}

bool DecksScreen::deckWaiting(const std::string& deckUuid) const {
    return m_writingDecks.contains(deckUuid) || m_keptPresses.contains(deckUuid);
}

void DecksScreen::pressDeck(const std::string& deckUuid, DeckAction action) {
    if (m_keptPresses.contains(deckUuid)) {
        // One press waits per deck: a double click opens one dialog.
        return;
    }
    if (!m_deckActions[deckUuid].idle()) {
        // Behind the action's own dialog or question a press can only be
        // the tail of the gesture that opened it.
        const ListControl pressed{action == DeckAction::edit ? ListControl::Kind::edit : ListControl::Kind::remove,
                                  deckUuid};
        auto onTop = std::make_unique<TopPageWatch>(this, [this, pressed] { return controlWidget(pressed); });
        if (!onTop->held()) {
            return;
        }
        m_keptPresses.insert(deckUuid);
        showWaiting(deckUuid);
        startScreenAction(keepPress(deckUuid, action, std::move(onTop)), "Waiting for the deck's save failed");
        return;
    }
    startDeckAction(deckUuid, action);
}

QCoro::Task<void> DecksScreen::keepPress(std::string deckUuid, DeckAction action,
                                         std::unique_ptr<TopPageWatch> onTop) {
    const ScreenLifetime screen(this);
    co_await m_deckActions[deckUuid].untilIdle();
    if (!screen.alive()) {
        co_return;
    }
    m_keptPresses.erase(deckUuid);
    showWaiting(deckUuid);
    // The user moved on meanwhile (a page, dialog or the drawer over the
    // screen, a press elsewhere): the press is dropped rather than opening
    // over what they turned to, or later on the return.
    if (onTop->held()) {
        startDeckAction(deckUuid, action);
    }
}

void DecksScreen::startDeckAction(const std::string& deckUuid, DeckAction action) {
    const auto deck = std::find_if(m_decks.begin(), m_decks.end(),
                                   [&deckUuid](const db::Deck& listed) { return listed.deckUuid == deckUuid; });
    if (deck == m_decks.end()) {
        // Deleted meanwhile; the reload that follows the delete shows it.
        return;
    }
    WorkCount::Hold running = m_deckActions[deckUuid].hold();
    if (action == DeckAction::edit) {
        startScreenAction(editDeckTask(*deck, std::move(running)), "Editing a deck failed");
    } else {
        startScreenAction(deleteDeckTask(*deck, std::move(running)), "Deleting a deck failed");
    }
}

void DecksScreen::setWriting(const std::string& deckUuid, bool writing) {
    if (writing) {
        m_writingDecks.insert(deckUuid);
    } else {
        m_writingDecks.erase(deckUuid);
    }
    showWaiting(deckUuid);
}

void DecksScreen::showWaiting(const std::string& deckUuid) {
    // In place: a rebuild would take the focus from the button just pressed.
    for (DeckCard* card : cards()) {
        if (card->fields().deck.deckUuid == deckUuid) {
            card->setSaving(deckWaiting(deckUuid));
        }
    }
}

// The same list whether the read came before the write or after it, so a
// write applied twice changes nothing more.
void DecksScreen::applyWrite(std::vector<db::Deck>& decks, const ConfirmedWrite& write) {
    const auto listed = std::find_if(decks.begin(), decks.end(), [&write](const db::Deck& deck) {
        return deck.deckUuid == write.deck.deckUuid;
    });
    switch (write.kind) {
        case ConfirmedWrite::Kind::create:
            if (listed == decks.end()) {
                decks.push_back(write.deck);
            }
            break;
        case ConfirmedWrite::Kind::update:
            if (listed != decks.end()) {
                listed->name = write.deck.name;
                listed->sourceLanguage = write.deck.sourceLanguage;
                listed->targetLanguages = write.deck.targetLanguages;
            }
            break;
        case ConfirmedWrite::Kind::remove:
            if (listed != decks.end()) {
                decks.erase(listed);
            }
            break;
    }
    sortForDisplay(decks);
}

void DecksScreen::applyConfirmed(ConfirmedWrite write) {
    applyWrite(m_decks, write);
    if (write.kind == ConfirmedWrite::Kind::create) {
        m_phraseCounts.try_emplace(write.deck.deckUuid, 0);
        m_learnedQuantities.try_emplace(write.deck.deckUuid, 0);
        for (const PredictionPeriod& period : kPredictionPeriods) {
            m_predictions.try_emplace({write.deck.deckUuid, period.hours}, PredIdle{});
        }
    }
    m_writesSinceLoad.push_back(std::move(write));
}

QCoro::Task<void> DecksScreen::createDeckTask() {
    const ScreenLifetime screen(this);
    DeckDialogOptions options;
    options.title = QStringLiteral("New deck");
    options.confirmLabel = QStringLiteral("Create");
    options.initialSourceLanguage = "eng";
    options.initialTargetLanguages = {"eng"};
    const std::optional<DeckDialogResult> chosen = co_await showDeckDialog(this, std::move(options));
    if (!chosen || !screen.alive()) {
        co_return;
    }
    WorkCount::Hold creatingHold = m_creating.hold();
    showCreating();
    Result<db::Deck> created = co_await attempt(m_decksController->create(
        chosen->name, chosen->sourceLanguage, sortedByCodeUnits(chosen->targetLanguages)));
    if (!screen.alive()) {
        co_return;
    }
    creatingHold.release();
    if (!created) {
        showCreating();
        showActionError("Error creating deck: " + created.error());
        co_return;
    }
    // Shown at once, also over a load under way (whose answer merges it):
    // the reload waits behind the last-used save, and a worker busy with
    // other writes may take long over both.
    applyConfirmed(ConfirmedWrite{ConfirmedWrite::Kind::create, created.value()});
    m_loading = false;
    rebuild();
    // The new deck becomes the last used one before the list is reloaded.
    const Result<void> saved = co_await attempt(m_settingsController->saveLastUsedDeckUuid(created.value().deckUuid));
    if (!screen.alive()) {
        co_return;
    }
    if (!saved) {
        showActionError("Error saving last used deck: " + saved.error());
    }
    co_await loadDecks();
}

QCoro::Task<void> DecksScreen::editDeckTask(db::Deck deck, [[maybe_unused]] WorkCount::Hold running) {
    const ScreenLifetime screen(this);
    DeckDialogOptions options;
    options.title = QStringLiteral("Edit deck");
    options.confirmLabel = QStringLiteral("Save");
    options.initialName = deck.name;
    options.initialSourceLanguage = deck.sourceLanguage;
    // A malformed stored list opens as the new deck's default.
    options.initialTargetLanguages = targetLanguagesOr(deck, {"eng"});
    options.onRefresh = [decks = m_decksController, uuid = deck.deckUuid] { return recalculateDeck(decks, uuid); };
    const std::optional<DeckDialogResult> chosen = co_await showDeckDialog(this, std::move(options));
    if (!chosen || !screen.alive()) {
        co_return;
    }
    DeckDialogResult sent = *chosen;
    sent.targetLanguages = sortedByCodeUnits(chosen->targetLanguages);
    setWriting(deck.deckUuid, true);
    const Result<void> updated = co_await attempt(
        m_decksController->update(deck.deckUuid, sent.name, sent.sourceLanguage, sent.targetLanguages));
    if (!screen.alive()) {
        co_return;
    }
    setWriting(deck.deckUuid, false);
    if (!updated) {
        showActionError("Error updating deck: " + updated.error());
        co_return;
    }
    db::Deck stored = deck;
    // As the worker stores them.
    stored.name = core::normalizeWhiteSpace(sent.name);
    stored.sourceLanguage = core::normalizeWhiteSpace(sent.sourceLanguage);
    stored.targetLanguages = nlohmann::json(sent.targetLanguages).dump();
    applyConfirmed(ConfirmedWrite{ConfirmedWrite::Kind::update, std::move(stored)});
    co_await loadDecks();
}

QCoro::Task<void> DecksScreen::deleteDeckTask(db::Deck deck, [[maybe_unused]] WorkCount::Hold running) {
    const ScreenLifetime screen(this);
    const bool confirmed = co_await confirmDelete(
        this, QString::fromStdString(deck.name) + QStringLiteral(" will be permanently deleted."),
        QStringLiteral("Delete deck?"));
    if (!confirmed || !screen.alive()) {
        co_return;
    }
    setWriting(deck.deckUuid, true);
    const Result<void> deleted = co_await attempt(m_decksController->deleteDeck(deck.deckUuid));
    if (!screen.alive()) {
        co_return;
    }
    setWriting(deck.deckUuid, false);
    if (!deleted) {
        showActionError("Error deleting deck: " + deleted.error());
        co_return;
    }
    applyConfirmed(ConfirmedWrite{ConfirmedWrite::Kind::remove, deck});
    co_await loadDecks();
}

}  // namespace mivor::ui
