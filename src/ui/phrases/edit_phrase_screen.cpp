#include "ui/phrases/edit_phrase_screen.h"

#include "application/workers/dto/history_dto.h"
#include "core/white_space.h"
#include "ui/common/backend_client_base.h"
#include "ui/common/current_challenge.h"
#include "ui/common/decode_phrase_answers.h"
#include "ui/common/go_up_button.h"
#include "ui/common/guarded_start.h"
#include "ui/common/local_history.h"
#include "ui/common/one_shot.h"
#include "ui/common/painted_icons.h"
#include "ui/common/phrase_metric.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/confirm_delete.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/opener_button.h"
#include "ui/foundation/question_dialog.h"
#include "ui/foundation/route.h"
#include "ui/foundation/route_table.h"
#include "ui/foundation/screen_action.h"
#include "ui/input_history/history_item_sender.h"
#include "ui/input_history/input_history_popup.h"
#include "ui/navigation/drawer_navigator.h"
#include "ui/navigation/header_nav_button.h"
#include "ui/navigation/mivor_top_menu.h"
#include "ui/navigation/refresh_button.h"
#include "ui/navigation/script_title.h"
#include "ui/phrases/edit_phrase_form.h"
#include "ui/phrases/saved_phrase.h"
#include "ui/shell/screen_shell.h"
#include "ui/speech/tts_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

// The editor's page and its actions. The constructor builds the form above
// the answers table and loads the decks and the phrase; toggles only mark
// answers. save() is the one writer: it applies the marked answers oldest
// first, each awaited and unmarked once it succeeded, then the texts and
// deck, and reads the phrase back. Leaving (back, refresh, another top-level
// route) with pending edits asks first. Every action runs through start(),
// holds the busy flag for its span and checks after each wait that the page
// still exists: nothing here may touch the page after it closed, or let an
// exception reach a Qt slot.

namespace mivor::ui {
namespace {

constexpr const char* kEditPhraseScreenLogger = "main";
// Said when a read of the phrase finds a marked answer changed or gone.
constexpr const char* kMarksDropped = "Unsaved answer changes cleared: those answers changed meanwhile";

// Whether the user has moved the keyboard focus since this was made: a
// widget took it by a click, Tab, Shift+Tab or a shortcut. The program's
// and Qt's own moves (the hand-on from a greyed button, the window's
// activation, the page's anchor) do not count.
class UserFocusMoves final : public QObject {
public:
    UserFocusMoves() { qApp->installEventFilter(this); }
    bool moved() const { return m_moved; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            switch (static_cast<const QFocusEvent*>(event)->reason()) {
                case Qt::MouseFocusReason:
                case Qt::TabFocusReason:
                case Qt::BacktabFocusReason:
                case Qt::ShortcutFocusReason:
                    m_moved = true;
                    break;
                default:
                    break;
            }
        }
        return false;
    }

private:
    bool m_moved = false;
};
// Gives the keyboard back, as it goes, to a widget that gave it up for a
// while, unless the user has put it elsewhere meanwhile or the widget can
// no longer take it.
class FocusBack final {
public:
    explicit FocusBack(QWidget* widget) : m_widget(widget) {}
    FocusBack(const FocusBack&) = delete;
    FocusBack& operator=(const FocusBack&) = delete;
    ~FocusBack() {
        if (m_widget != nullptr && !m_moves.moved() && m_widget->isVisible() && m_widget->isEnabled()) {
            m_widget->setFocus(Qt::OtherFocusReason);
        }
    }

private:
    QPointer<QWidget> m_widget;
    UserFocusMoves m_moves;
};

constexpr std::array<TopRoute, 4> kNavRoutes{TopRoute::add, TopRoute::repeat, TopRoute::practice, TopRoute::search};
const QColor kDeleteRed(0xD3, 0x2F, 0x2F);

// The header's save icon, painted in the theme's primary colour (the
// palette's link colour) and painted again when the theme changes.
class PrimaryColourSaveButton final : public QToolButton {
public:
    explicit PrimaryColourSaveButton(QWidget* parent) : QToolButton(parent) { repaintIcon(); }

protected:
    void changeEvent(QEvent* event) override {
        QToolButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) {
            repaintIcon();
        }
    }

private:
    void repaintIcon() { setIcon(saveIcon(palette().color(QPalette::Link))); }
};

QString helpText() {
    return QStringLiteral("Edit the phrase text and its cue, or move the phrase to a different deck.\n\n"
                          "Tap \u22ee next to a field for options: copy, decapitalise, swap fields, or clear.\n\n") +
           phraseMetricsHelpText() +
           QStringLiteral("\n\nThe Answers table lets you toggle or delete individual answers from the history.\n\n"
                          "Tap Save to apply your changes.\nTap Delete to permanently remove the phrase.");
}

// Trimmed, inner runs of white space made one space.
std::string normaliseText(const QString& text) {
    return core::normalizeSearchQuery(text.toStdString());
}

QCoro::Task<std::vector<app::DisplayHistoryItem>> fetchEditHistoryItems(BackendClientBase* client,
                                                                        std::string deckUuid) {
    app::FetchLocalHistoryItemsRequest request;
    request.deckUuid = std::move(deckUuid);
    auto response = co_await client->send(std::move(request));
    co_return std::move(response.items);
}

// "Cancel" and `confirm` (emphasised, as the answer the question is about);
// true only for `confirm`.
QCoro::Task<bool> confirmEdit(QWidget* context, QString name, QString title, QString message, QString confirm) {
    const bool confirmed =
        co_await confirmQuestion(context, std::move(name), std::move(title), std::move(message),
                                 QStringLiteral("questionNo"),
                                 QuestionAnswer{std::move(confirm), QStringLiteral("questionYes"), std::nullopt, true});
    co_return confirmed;
}

}  // namespace

AnswerMarks carryAnswerMarks(const AnswerMarks& marks, const std::vector<core::Answer>& oldAnswers,
                             const std::vector<core::Answer>& newAnswers) {
    bool sameShape = newAnswers.size() >= oldAnswers.size();
    for (std::size_t i = 0; sameShape && i < oldAnswers.size(); ++i) {
        sameShape = newAnswers[i].correct == oldAnswers[i].correct;
    }
    AnswerMarks carried;
    for (const core::UtcMicros mark : marks) {
        const auto old = std::find_if(oldAnswers.begin(), oldAnswers.end(),
                                      [mark](const core::Answer& answer) { return answer.timestamp == mark; });
        if (old == oldAnswers.end()) {
            continue;
        }
        const bool kept = std::any_of(newAnswers.begin(), newAnswers.end(), [&old](const core::Answer& answer) {
            return answer.timestamp == old->timestamp && answer.correct == old->correct;
        });
        if (kept) {
            carried.insert(mark);
        } else if (sameShape) {
            carried.insert(newAnswers[static_cast<std::size_t>(old - oldAnswers.begin())].timestamp);
        }
    }
    return carried;
}

QCoro::Task<void> EditPhraseScreen::navigateTo(QWidget* context, EditPhraseScreenDependencies dependencies) {
    AppNavigator* navigator = AppNavigator::of(context);
    if (navigator == nullptr) {
        co_return;
    }
    auto shared = std::make_shared<EditPhraseScreenDependencies>(std::move(dependencies));
    const OneShot<std::any> closed = navigator->push(Route::page(
        RouteSettings{}, NavDirection::forward, [shared] { return new EditPhraseScreen(*shared); }));
    co_await closed;
}

EditPhraseScreen::EditPhraseScreen(EditPhraseScreenDependencies dependencies, QWidget* parent)
    : QWidget(parent),
      m_original(dependencies.phrase),
      m_phrasesController(dependencies.phrasesController),
      m_decksController(dependencies.decksController),
      m_ttsController(dependencies.ttsController),
      m_navigateToSearch(std::move(dependencies.navigateToSearch)),
      m_originRouteName(std::move(dependencies.originRouteName)),
      m_clock(dependencies.clock != nullptr ? dependencies.clock : &core::systemClock()),
      m_phrase(dependencies.phrase),
      m_selectedDeckUuid(dependencies.phrase.deckUuid) {
    setObjectName(QStringLiteral("editPhraseScreen"));
    DecodedAnswers decoded = decodePhraseAnswers(m_phrase);
    m_answers = std::move(decoded.answers);
    m_historyFailure = std::move(decoded.failure);
    buildWidgets();
    m_form->contentField()->setText(QString::fromStdString(m_phrase.content));
    m_form->cueField()->setText(QString::fromStdString(m_phrase.cue));
    holdBackEntry();
    render();

    start(loadDecks(), "Loading decks failed");
    start([](EditPhraseScreen* screen, FieldValues opened) -> QCoro::Task<void> {
        co_await screen->reloadPhrase(false, std::move(opened), screen->m_fieldActions.take());
    }(this, fieldValues()),
          "Reloading the phrase failed");
    // The opening is recorded once the page stands in the application.
    QTimer::singleShot(0, this, [this] {
        sendHistoryItem(MivorAppScope::maybeOf(this), *m_clock, m_original.deckUuid,
                        input_history::v1::HISTORY_TYPE_EDITED, m_original.content, m_original.cue);
    });
}

EditPhraseScreen::~EditPhraseScreen() {
    if (m_ttsController != nullptr) {
        m_ttsController->stop();
    }
}

void EditPhraseScreen::buildWidgets() {
    EditPhraseFormActions formActions;
    formActions.onDeckChanged = [this](const std::string& uuid) {
        m_selectedDeckUuid = uuid;
        render();
    };
    formActions.onSave = [this] { start([](EditPhraseScreen* s) -> QCoro::Task<void> { co_await s->save(); }(this), "Save failed"); };
    formActions.onIForgot = [this] { start(markForgotten(), "I forgot failed"); };
    formActions.onDelete = [this] { start(deletePhrase(), "Delete failed"); };
    formActions.onContentHistory = [this] { openHistory(true); };
    formActions.onCueHistory = [this] { openHistory(false); };
    formActions.onSearch = [this](QWidget*, std::string query) {
        if (m_navigateToSearch) {
            start(m_navigateToSearch(AppNavigator::of(this), std::move(query)), "Opening the search failed");
        }
    };
    m_form = new EditPhraseForm(std::move(formActions), m_ttsController, *m_clock);

    AnswerHistoryActions historyActions;
    historyActions.onToggleCorrectness = [this](const core::Answer& answer) { toggleAnswerCorrectness(answer); };
    historyActions.onToggleDeletion = [this](const core::Answer& answer) { toggleAnswerDeletion(answer); };
    m_history = new EditPhraseAnswerHistory(std::move(historyActions));

    auto* gap = new QWidget;
    gap->setFixedHeight(24);
    QWidget* actionRow = makeEditPhraseActionRow(QStringLiteral("bottom_i_forgot"), m_delete, m_iForgot, m_save, nullptr);
    connect(m_delete, &QPushButton::clicked, this, [this] { start(deletePhrase(), "Delete failed"); });
    connect(m_iForgot, &QPushButton::clicked, this, [this] { start(markForgotten(), "I forgot failed"); });
    connect(m_save, &QPushButton::clicked, this, [this] {
        start([](EditPhraseScreen* s) -> QCoro::Task<void> { co_await s->save(); }(this), "Save failed");
    });
    // Room below the last item for the floating button.
    auto* room = new QWidget;
    room->setFixedHeight(56);

    auto* overlay = new QWidget;
    overlay->setObjectName(QStringLiteral("editPhraseOverlay"));
    auto* overlayColumn = new QVBoxLayout(overlay);
    overlayColumn->setContentsMargins(16, 0, 16, 16);
    overlayColumn->addStretch(1);
    m_goUp = new GoUpButton([this] { goUp(); }, overlay);
    m_goUp->setObjectName(QStringLiteral("go_up_button"));
    overlayColumn->addWidget(m_goUp, 0, Qt::AlignRight | Qt::AlignBottom);

    ScreenShellOptions options;
    options.title = QStringLiteral("EditPhrase");
    options.children = {m_form, m_history, gap, actionRow, room};
    options.overlay = overlay;
    options.helpText = helpText();
    options.onRefresh = [this] { return refresh(); };
    m_shell = new ScreenShell(std::move(options), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_shell);

    // The header: no title, the delete and save icons before the refresh
    // button, and the navigation buttons ask before leaving.
    MivorTopMenu* menu = m_shell->topMenu();
    auto* row = qobject_cast<QHBoxLayout*>(menu->layout());
    if (row != nullptr) {
        const int titleAt = row->indexOf(menu->titleWidget());
        menu->titleWidget()->hide();
        row->insertStretch(titleAt, 1);
    }
    m_headerDelete = new QToolButton(menu);
    m_headerDelete->setObjectName(QStringLiteral("headerDelete"));
    m_headerDelete->setIcon(deleteIcon(kDeleteRed));
    m_headerDelete->setToolTip(QStringLiteral("Permanently delete this phrase"));
    m_headerDelete->setAutoRaise(true);
    m_headerDelete->setFocusPolicy(Qt::TabFocus);
    markOpensOnly(*m_headerDelete);
    connect(m_headerDelete, &QToolButton::clicked, this, [this] { start(deletePhrase(), "Delete failed"); });
    m_headerSave = new PrimaryColourSaveButton(menu);
    m_headerSave->setObjectName(QStringLiteral("headerSave"));
    m_headerSave->setToolTip(QStringLiteral("Save changes to this phrase"));
    m_headerSave->setAutoRaise(true);
    m_headerSave->setFocusPolicy(Qt::TabFocus);
    connect(m_headerSave, &QToolButton::clicked, this, [this] {
        start([](EditPhraseScreen* s) -> QCoro::Task<void> { co_await s->save(); }(this), "Save failed");
    });
    if (row != nullptr) {
        const int at = row->indexOf(menu->refreshButton());
        row->insertWidget(at, m_headerSave);
        row->insertWidget(at, m_headerDelete);
        // In the Tab chain where they stand: after the last stop before
        // them, not after every control the menu made first.
        for (int index = at - 1; index >= 0; --index) {
            QWidget* before = row->itemAt(index)->widget();
            if (before != nullptr && (before->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
                QWidget::setTabOrder(before, m_headerDelete);
                break;
            }
        }
        QWidget::setTabOrder(m_headerDelete, m_headerSave);
    }
    for (const TopRoute route : kNavRoutes) {
        if (HeaderNavButton* button = menu->headerButton(routeName(route))) {
            button->setOnTap([this, target = routeName(route)] { start(handleNavAway(target), "Leaving failed"); });
        }
    }

    connect(m_shell->scrollView()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateGoUp(); });
    updateGoUp();
}

void EditPhraseScreen::holdBackEntry() {
    auto* history = findChild<LocalHistory*>(QString(), Qt::FindDirectChildrenOnly);
    if (history == nullptr) {
        history = new LocalHistory(this);
    }
    // The entry comes back at once, so every back request reaches the page.
    history->addEntry([this] {
        QTimer::singleShot(0, this, [this] { holdBackEntry(); });
        start(handleBack(), "Back failed");
    });
}

void EditPhraseScreen::start(QCoro::Task<void> task, const char* what) {
    startScreenAction(std::move(task), what);
}

void EditPhraseScreen::render() {
    EditPhraseFormState state;
    state.phrase = m_phrase;
    state.answers = m_answers;
    state.historyFailure = m_historyFailure;
    state.decks = m_decks;
    state.decksFailed = m_decksFailed;
    state.selectedDeckUuid = m_selectedDeckUuid;
    state.busy = m_busy;
    m_form->setState(std::move(state));
    m_history->setData(m_answers, m_phrase.createdAt, m_toggled, m_deleted, m_busy);
    m_delete->setEnabled(!m_busy);
    m_iForgot->setEnabled(!m_busy);
}

void EditPhraseScreen::updateGoUp() {
    m_goUp->setOpacity(GoUpButton::opacityForOffset(m_shell->scrollView()->verticalScrollBar()->value()));
}

void EditPhraseScreen::goUp() {
    QScrollBar* bar = m_shell->scrollView()->verticalScrollBar();
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool EditPhraseScreen::hasUnsavedChanges() const {
    return core::trimWhiteSpace(m_form->contentField()->text().toStdString()) != m_phrase.content ||
           core::trimWhiteSpace(m_form->cueField()->text().toStdString()) != m_phrase.cue ||
           m_selectedDeckUuid != std::optional<std::string>(m_phrase.deckUuid) || !m_toggled.empty() ||
           !m_deleted.empty();
}

void EditPhraseScreen::toggleAnswerCorrectness(const core::Answer& answer) {
    if (!m_toggled.erase(answer.timestamp)) {
        m_toggled.insert(answer.timestamp);
    }
    render();
}

void EditPhraseScreen::toggleAnswerDeletion(const core::Answer& answer) {
    if (!m_deleted.erase(answer.timestamp)) {
        m_deleted.insert(answer.timestamp);
    }
    render();
}

QCoro::Task<void> EditPhraseScreen::loadDecks() {
    const ScreenLifetime screen(this);
    // A retry shows the loading indicator again, not the old failure.
    m_decksFailed = false;
    render();
    auto loaded = co_await attempt(m_decksController->getAll());
    if (!screen.alive()) {
        co_return;
    }
    if (!loaded) {
        m_decksFailed = true;
        render();
        showActionError("Error loading decks: " + loaded.error());
        co_return;
    }
    m_decks = std::move(loaded.value());
    render();
}

EditPhraseScreen::FieldValues EditPhraseScreen::fieldValues() const {
    return FieldValues{m_form->contentField()->text(), m_form->cueField()->text(), m_selectedDeckUuid};
}

QCoro::Task<bool> EditPhraseScreen::reloadPhrase(bool notifyOnError, Replace replace, Newest::Ticket ticket) {
    const ScreenLifetime screen(this);
    auto loaded = co_await attempt(m_phrasesController->getByUuid(m_phrase.phraseUuid));
    if (!screen.alive()) {
        co_return false;
    }
    // A Save or "I forgot" pressed since took the fields as they stood then:
    // its own read puts the stored values in.
    if (!ticket()) {
        replace.reset();
    }
    if (!loaded) {
        if (notifyOnError) {
            showActionError("Failed to reload phrase: " + loaded.error());
        }
        co_return false;
    }
    if (loaded.value()) {
        applyPhrase(*loaded.value(), replace);
    }
    co_return true;
}

void EditPhraseScreen::applyPhrase(const db::Phrase& phrase, const Replace& replace) {
    DecodedAnswers decoded = decodePhraseAnswers(phrase);
    const std::size_t marked = m_toggled.size() + m_deleted.size();
    m_toggled = carryAnswerMarks(m_toggled, m_answers, decoded.answers);
    m_deleted = carryAnswerMarks(m_deleted, m_answers, decoded.answers);
    if (m_toggled.size() + m_deleted.size() < marked) {
        // A mark the user set and no longer sees must not go unsaid.
        showActionInfo(kMarksDropped);
    }
    m_phrase = phrase;
    m_answers = std::move(decoded.answers);
    m_historyFailure = std::move(decoded.failure);
    if (replace) {
        if (m_selectedDeckUuid == replace->deckUuid) {
            m_selectedDeckUuid = phrase.deckUuid;
        }
        const auto follow = [](QLineEdit* field, const QString& before, const std::string& stored) {
            if (field->text() == before) {
                field->setText(QString::fromStdString(stored));
            }
        };
        follow(m_form->contentField(), replace->content, phrase.content);
        follow(m_form->cueField(), replace->cue, phrase.cue);
    }
    render();
}

QCoro::Task<bool> EditPhraseScreen::save() {
    if (m_busy) {
        co_return false;
    }
    // A field gives up the keyboard, so what is saved is what was typed,
    // and has it again once the save has ended, whatever its end, unless
    // the user has put it elsewhere meanwhile (the cue field, whose Return
    // saves). A Save button pressed by key keeps it.
    QWidget* focused = focusWidget();
    if (qobject_cast<QAbstractButton*>(focused) != nullptr) {
        focused = nullptr;
    }
    if (focused != nullptr) {
        focused->clearFocus();
    }
    const FocusBack focusBack(focused);
    if (!m_form->validate() || !m_selectedDeckUuid) {
        co_return false;
    }
    const bool changed = hasUnsavedChanges();
    FieldValues saving = fieldValues();
    const Newest::Ticket pressed = m_fieldActions.take();
    const std::string content = normaliseText(m_form->contentField()->text());
    const std::string cue = normaliseText(m_form->cueField()->text());
    const std::string deckUuid = *m_selectedDeckUuid;
    const std::string phraseUuid = m_phrase.phraseUuid;
    BackendClientBase* client = MivorAppScope::maybeOf(this);
    const ScreenLifetime screen(this);
    std::optional<BusyScope> busy;
    busy.emplace(screen, m_busy, [this] { render(); });

    std::optional<std::string> failure;
    if (m_needsReload) {
        auto loaded = co_await attempt(m_phrasesController->getByUuid(phraseUuid));
        if (!screen.alive()) {
            co_return false;
        }
        if (!loaded) {
            failure = loaded.error();
        } else {
            m_needsReload = false;
            if (loaded.value()) {
                applyPhrase(*loaded.value(), std::nullopt);
            }
        }
    }
    // The phrase and marks this Save applies; the table's controls are
    // greyed until it is said, so no mark is added meanwhile.
    const db::Phrase base = m_phrase;
    const std::vector<core::Answer> answers = m_answers;
    const AnswerMarks toggling = m_toggled;
    const AnswerMarks deleting = m_deleted;
    for (const core::Answer& answer : answers) {
        if (failure) {
            break;
        }
        const AnswerSaveStep step = answerSaveStep(answer, toggling, deleting);
        if (step == AnswerSaveStep::keep) {
            continue;
        }
        Result<void> sent = Result<void>::success();
        if (step == AnswerSaveStep::cancel) {
            sent = co_await attempt(m_phrasesController->cancelAnswer(phraseUuid, answer));
        } else {
            sent = co_await attempt(m_phrasesController->setAnswerCorrectness(phraseUuid, answer, !answer.correct));
        }
        if (!screen.alive()) {
            co_return false;
        }
        if (!sent) {
            failure = sent.error();
            break;
        }
        // Applied: a retry must not send it again.
        m_deleted.erase(answer.timestamp);
        m_toggled.erase(answer.timestamp);
    }
    if (!failure) {
        auto updated = co_await attempt(m_phrasesController->update(phraseUuid, deckUuid, content, cue));
        if (!screen.alive()) {
            co_return false;
        }
        if (!updated) {
            failure = updated.error();
        }
    }
    if (failure) {
        showActionError("Error saving phrase: " + *failure);
        // What was applied is only known from the stored history. The
        // read waits behind whatever was queued meanwhile, so "Delete" and
        // "I forgot" come back now; a save pressed before it answers reads
        // the phrase first itself.
        m_needsReload = true;
        busy.reset();
        const bool read = co_await reloadPhrase(false, std::nullopt, m_fieldActions.watch());
        if (!screen.alive()) {
            co_return false;
        }
        if (read) {
            m_needsReload = false;
        }
        co_return false;
    }
    m_toggled.clear();
    m_deleted.clear();
    // What was stored is the page's reference from now on, and the fields
    // left alone since the press show it: leaving asks nothing about edits
    // already saved, before the read-back has confirmed them. The answers
    // table shows the history as stored too, the deleted answers gone and
    // the flipped ones turned, so the read-back, however late, brings
    // nothing back that was just saved away.
    const db::Phrase stored =
        savedPhrase(base, toggling, deleting, SavedFields{content, cue, deckUuid}, m_clock->now());
    // A field the user changed since the press keeps its text, and the
    // read-back leaves it alone as well.
    FieldValues followed = saving;
    const auto follow = [](QLineEdit* field, QString& before, const std::string& text) {
        if (field->text() == before) {
            field->setText(QString::fromStdString(text));
            before = field->text();
        }
    };
    follow(m_form->contentField(), followed.content, content);
    follow(m_form->cueField(), followed.cue, cue);
    if (m_selectedDeckUuid == followed.deckUuid) {
        followed.deckUuid = deckUuid;
    }
    applyPhrase(stored, std::nullopt);
    showActionInfo("Phrase saved");
    if (changed) {
        sendHistoryItem(client, *m_clock, deckUuid, input_history::v1::HISTORY_TYPE_EDITED, content, cue);
    }
    // Said: the buttons come back now and Save gives its result, so "Yes"
    // of "Save the changes?" leaves at once. The read-back waits behind
    // whatever was queued meanwhile; a Save pressed before it has answered
    // reads first itself, as after a failed Save.
    m_needsReload = true;
    busy.reset();
    start(readBack(std::move(followed), pressed), "Reloading the phrase failed");
    co_return true;
}

QCoro::Task<void> EditPhraseScreen::readBack(FieldValues pressed, Newest::Ticket ticket) {
    const ScreenLifetime screen(this);
    const bool read = co_await reloadPhrase(true, std::move(pressed), ticket);
    if (read && screen.alive()) {
        m_needsReload = false;
    }
}

QCoro::Task<void> EditPhraseScreen::markForgotten() {
    const ScreenLifetime screen(this);
    const bool confirmed =
        co_await confirmEdit(this, QStringLiteral("recordWrongAnswerDialog"), QStringLiteral("Record a wrong answer?"),
                             QStringLiteral("This will reschedule this phrase for an early review."),
                             QStringLiteral("I forgot"));
    if (!confirmed || !screen.alive() || m_busy) {
        co_return;
    }
    std::optional<BusyScope> busy;
    busy.emplace(screen, m_busy, [this] { render(); });
    // Greyed, the button has handed the keyboard on (at once, or as the
    // window is active again after the question); it gets it back when the
    // busy state ends, unless the user has put it elsewhere meanwhile.
    const UserFocusMoves userMoves;
    // The edits made before the answer go; those typed while it is stored stay.
    FieldValues answering = fieldValues();
    const Newest::Ticket pressed = m_fieldActions.take();
    auto recorded = co_await attempt(m_phrasesController->recordAnswer(m_phrase.phraseUuid, m_clock->now()));
    if (!screen.alive()) {
        co_return;
    }
    if (!recorded) {
        showActionError("Error recording answer: " + recorded.error());
        busy.reset();
        refocusIForgot(userMoves.moved());
        co_return;
    }
    showActionInfo("Submitted a wrong answer");
    // Said: the buttons come back now; the read only shows what was stored.
    busy.reset();
    refocusIForgot(userMoves.moved());
    co_await reloadPhrase(true, std::move(answering), pressed);
}

void EditPhraseScreen::refocusIForgot(bool userMoved) {
    if (!userMoved && m_iForgot->isEnabled()) {
        m_iForgot->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<void> EditPhraseScreen::deletePhrase() {
    // The fields give up the keyboard before the question. A Delete button
    // pressed by key keeps it, to have it back when the question is
    // dismissed and go on from there.
    if (QWidget* focused = focusWidget(); focused != nullptr && !opensOnly(focused)) {
        focused->clearFocus();
    }
    const ScreenLifetime screen(this);
    const bool confirmed = co_await confirmDelete(this, QStringLiteral("This phrase will be permanently deleted."));
    if (!confirmed || !screen.alive()) {
        co_return;
    }
    BackendClientBase* client = MivorAppScope::maybeOf(this);
    const db::Phrase last = m_phrase;
    auto deleted = co_await attempt(m_phrasesController->deletePhrase(last.phraseUuid));
    if (!screen.alive()) {
        co_return;
    }
    if (!deleted) {
        showActionError("Error deleting phrase: " + deleted.error());
        co_return;
    }
    sendHistoryItem(client, *m_clock, last.deckUuid, input_history::v1::HISTORY_TYPE_EDITED, last.content, last.cue);
    if (AppNavigator* navigator = AppNavigator::of(this)) {
        navigator->pop();
    }
}

QCoro::Task<std::optional<bool>> EditPhraseScreen::askSaveChanges() {
    // "No" loses the edit and "Yes" leaves the page: neither may be what a
    // stray Enter or Space chooses, so those keys keep the page as
    // dismissing does.
    Question question{.name = QStringLiteral("saveChangesDialog"),
                      .title = QStringLiteral("Save the changes?"),
                      .message = QString(),
                      .answers = {QuestionAnswer{QStringLiteral("No"), QStringLiteral("questionNo")},
                                  QuestionAnswer{QStringLiteral("Yes"), QStringLiteral("questionYes"), std::nullopt,
                                                 true}},
                      .safeAnswer = std::nullopt};
    const std::optional<std::size_t> answer = co_await askQuestion(this, std::move(question));
    if (!answer) {
        co_return std::nullopt;
    }
    co_return *answer == 1;
}

QCoro::Task<void> EditPhraseScreen::handleBack() {
    const ScreenLifetime screen(this);
    if (hasUnsavedChanges()) {
        const std::optional<bool> answer = co_await askSaveChanges();
        if (!answer || !screen.alive()) {
            co_return;
        }
        if (*answer) {
            const bool saved = co_await save();
            if (!saved || !screen.alive()) {
                co_return;
            }
        }
    }
    if (AppNavigator* navigator = AppNavigator::of(this)) {
        navigator->pop();
    }
}

QCoro::Task<void> EditPhraseScreen::handleNavAway(std::string route) {
    const ScreenLifetime screen(this);
    if (hasUnsavedChanges()) {
        const std::optional<bool> answer = co_await askSaveChanges();
        if (!answer || !screen.alive()) {
            co_return;
        }
        if (*answer) {
            const bool saved = co_await save();
            if (!saved || !screen.alive()) {
                co_return;
            }
        }
    }
    DrawerNavigator* drawer = MivorAppScope::drawerNavigatorOf(this);
    QPointer<AppNavigator> navigator = AppNavigator::of(this);
    const std::optional<std::string> origin = m_originRouteName;
    if (drawer != nullptr && origin && *origin != route) {
        // Stored for a later back navigation to reopen the editor over the
        // page it came from; nothing runs it yet.
        EditPhraseScreenDependencies again;
        again.phrase = m_phrase;
        again.phrasesController = m_phrasesController;
        again.decksController = m_decksController;
        again.ttsController = m_ttsController;
        again.navigateToSearch = m_navigateToSearch;
        again.originRouteName = origin;
        again.clock = m_clock;
        drawer->setNextBackAction(
            [navigator, again] {
                if (navigator && navigator->pushNamed(*again.originRouteName, NavDirection::back)) {
                    startGuarded(EditPhraseScreen::navigateTo(navigator->currentRoute()->page(), again),
                                 kEditPhraseScreenLogger, "Reopening the editor failed");
                }
            },
            route);
    }
    if (BackendClientBase* client = MivorAppScope::maybeOf(this)) {
        client->sendWakeUp();
    }
    if (navigator) {
        navigator->pop();
    }
    // The page the editor was opened from is the target: the pop has shown
    // it again as it was left (a search keeps its query, rows and place).
    // Its same-route behaviour would start it over.
    if (origin == route) {
        co_return;
    }
    // The pop completes in this turn; the navigation follows in the next.
    QTimer::singleShot(0, navigator.data(), [navigator, drawer, origin, route] {
        if (navigator && drawer != nullptr) {
            drawer->navigateToWith(navigator.data(), origin, route);
        }
    });
}

QCoro::Task<void> EditPhraseScreen::refresh() {
    const ScreenLifetime screen(this);
    if (hasUnsavedChanges()) {
        const bool discard = co_await confirmEdit(
            this, QStringLiteral("discardChangesDialog"), QStringLiteral("Discard unsaved changes?"),
            QStringLiteral("Refreshing will overwrite your unsaved changes."), QStringLiteral("Discard"));
        if (!discard || !screen.alive()) {
            co_return;
        }
    }
    if (BackendClientBase* client = MivorAppScope::maybeOf(this)) {
        client->sendWakeUp();
    }
    m_toggled.clear();
    m_deleted.clear();
    render();
    auto decks = loadDecks();
    auto phrase = reloadPhrase(true, fieldValues(), m_fieldActions.take());
    co_await decks;
    co_await phrase;
}

void EditPhraseScreen::openHistory(bool content) {
    start(historyTask(content), "Opening the history failed");
}

QCoro::Task<void> EditPhraseScreen::historyTask(bool content) {
    BackendClientBase* client = MivorAppScope::maybeOf(this);
    if (!m_selectedDeckUuid || client == nullptr) {
        co_return;
    }
    const ScreenLifetime screen(this);
    const std::string deckUuid = *m_selectedDeckUuid;
    HistoryItemsLoader loader = [client, deckUuid] { return fetchEditHistoryItems(client, deckUuid); };
    HistoryAction onAction = [this, screen, content](const QString& chosen) {
        if (!screen.alive()) {
            return;
        }
        QLineEdit* target = content ? m_form->contentField() : m_form->cueField();
        target->setText(chosen);
        target->setCursorPosition(static_cast<int>(chosen.size()));
        target->setFocus(Qt::OtherFocusReason);
        QPointer<QLineEdit> guard(target);
        QTimer::singleShot(0, this, [guard] {
            if (guard) {
                guard->setCursorPosition(static_cast<int>(guard->text().size()));
            }
        });
    };
    auto showing = showInputHistoryPopup(this, CurrentChallenge::forDeck(deckUuid, *m_clock), std::move(loader),
                                         std::move(onAction));
    co_await showing;
}

}  // namespace mivor::ui
