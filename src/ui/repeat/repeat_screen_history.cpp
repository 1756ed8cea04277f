// The review screen's operations on its answer-history list: opening a
// phrase in the editor, undoing a listed answer, ending a postponement,
// flipping correctness, "I forgot", details, the selection and the two bulk
// actions. Like the rest of the screen, each action awaits the controllers
// through attempt() and, after every wait, asks the DeckWatch taken at its
// start whether the screen still exists and still shows that deck; history
// items name the deck of the start.
//
// The busy flag guards only the correctness flip, both "I forgot"s and the
// bulk undo (with the panel's own actions), and only until their outcome is
// said: the reads after a success only refresh what is shown. Undo,
// unpostpone, the editor, copying and selecting are not guarded.

#include "ui/repeat/repeat_screen.h"

#include "core/app_logger.h"
#include "ui/common/bulk_actions_panel.h"
#include "ui/common/current_challenge.h"
#include "ui/common/phrase_card.h"
#include "ui/common/phrase_clipboard_format.h"
#include "ui/common/primary_clipboard.h"
#include "ui/common/selection_focus.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/controllers/repeat_controller.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/bar_focus.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/return_key.h"
#include "ui/input_history/history_item_sender.h"
#include "ui/repeat/repeat_history_list.h"
#include "ui/repeat/repeat_screen_texts.h"
#include "ui/repeat/review_panel.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace mivor::ui {
namespace {

std::optional<db::Phrase> listedPhrase(const std::map<std::string, db::Phrase>& phrases,
                                       const std::optional<std::string>& uuid) {
    if (!uuid) {
        return std::nullopt;
    }
    const auto found = phrases.find(*uuid);
    return found == phrases.end() ? std::nullopt : std::optional<db::Phrase>(found->second);
}

bool isCurrent(const std::string& phraseUuid) {
    const auto& current = CurrentChallenge::current();
    return current && current->phraseUuid == phraseUuid;
}

bool contains(const std::vector<core::Answer>& answers, const core::Answer& answer) {
    return std::find(answers.begin(), answers.end(), answer) != answers.end();
}

}  // namespace

// --- The editor ---------------------------------------------------------------------

void RepeatScreen::onHistoryRowTap(const core::Answer& answer) {
    if ((QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0) {
        onSelectAnswer(answer);
        return;
    }
    if (!answer.phraseUuid) {
        showActionInfo(repeat_texts::kNoPhraseForAnswer);
        return;
    }
    start(openInEditor(EditorOpening::historyRow, *answer.phraseUuid), "Opening the editor failed");
}

void RepeatScreen::editCurrentPhrase() {
    if (!CurrentChallenge::current()) {
        return;
    }
    start(openInEditor(EditorOpening::currentPhrase, CurrentChallenge::current()->phraseUuid),
          "Opening the editor failed");
}

void RepeatScreen::onActionCardTap(const db::Phrase& phrase) {
    start(openInEditor(EditorOpening::actionCard, phrase.phraseUuid), "Opening the editor failed");
}

QCoro::Task<void> RepeatScreen::openInEditor(EditorOpening opening, std::string phraseUuid) {
    const ScreenLifetime screen(this);
    auto fetching = attempt(m_phrasesController->getByUuid(phraseUuid));
    Result<std::optional<db::Phrase>> fetched = co_await fetching;
    if (!screen.alive()) {
        co_return;
    }
    if (!fetched) {
        showActionError(repeat_texts::kLoadPhraseFailed + fetched.error());
        co_return;
    }
    if (!fetched.value()) {
        if (opening == EditorOpening::historyRow) {
            showPhraseNotFoundDialog();
        } else {
            showActionInfo(repeat_texts::phraseNotFoundMessage(phraseUuid));
        }
        co_return;
    }
    if (m_editPhrase) {
        auto editing = attempt(m_editPhrase(this, std::move(*fetched.value())));
        const Result<void> edited = co_await editing;
        if (!edited) {
            core::AppLogger::logNamed("main", core::LogLevel::warning, "The phrase editor failed: " + edited.error());
        }
    }
    if (!screen.alive()) {
        co_return;
    }
    m_cache.clear();
    m_refills.voidAll();

    const bool forCurrent = opening == EditorOpening::currentPhrase ||
                            (opening == EditorOpening::historyRow && isCurrent(phraseUuid));
    if (forCurrent) {
        // The phrase may have changed: its looked-up words no longer hold.
        RepeatScreenStore::instance().sharedLookupCache.reset();
        m_lookupsInFlight.clear();
        m_failedLookups.clear();
        m_lookupCache.reset();
        rebuild();
    }
    const DeckWatch deck = watchDeck();
    if (!deck.key()) {
        co_return;
    }
    const std::string deckUuid = *deck.key();
    auto reloading = reloadAnswers(deckUuid);
    co_await reloading;
    if (!forCurrent || !deck()) {
        co_return;
    }
    auto refreshing = refreshCurrentPhrase();
    co_await refreshing;
    // Moved to another deck in the editor: the selected deck draws anew.
    const auto& current = CurrentChallenge::current();
    if (deck() && current && current->deckUuid != deckUuid) {
        auto loading = loadDeckData(deckUuid);
        co_await loading;
    }
}

void RepeatScreen::showPhraseNotFoundDialog() {
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("phraseNotFoundDialog"));
    dialog->setWindowTitle(QString::fromUtf8(repeat_texts::kPhraseNotFoundTitle));
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QString::fromUtf8(repeat_texts::kPhraseNotFoundTitle), dialog);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* back = buttons->addButton(QString::fromUtf8(repeat_texts::kBack), QDialogButtonBox::RejectRole);
    back->setObjectName(QStringLiteral("back"));
    closesDialogAtReturn(*back);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    AppNavigator* navigator = AppNavigator::of(this);
    if (navigator == nullptr) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        return;
    }
    start(
        [](QPointer<AppNavigator> owner, QPointer<QDialog> shown) -> QCoro::Task<void> {
            if (owner && shown) {
                auto showing = owner->showDialog(shown);
                co_await showing;
            }
            if (shown) {
                shown->deleteLater();
            }
        }(navigator, dialog),
        "Showing a dialog failed");
}

// --- Selection and details -------------------------------------------------------------

void RepeatScreen::onSelectAnswer(const core::Answer& answer) {
    if (m_selectedAnswers.empty()) {
        // The typed-answer field lets go of the keyboard.
        settleFocusForSelection(*this);
    }
    if (!contains(m_selectedAnswers, answer)) {
        m_selectedAnswers.push_back(answer);
    }
    rebuild();
}

void RepeatScreen::onToggleAnswerSelection(const core::Answer& answer) {
    const auto found = std::find(m_selectedAnswers.begin(), m_selectedAnswers.end(), answer);
    if (found != m_selectedAnswers.end()) {
        m_selectedAnswers.erase(found);
    } else {
        m_selectedAnswers.push_back(answer);
    }
    rebuild();
}

void RepeatScreen::clearSelection() {
    // "Deselect all" pressed by key goes with the bar: the card of the first
    // row that was selected gets the keyboard. A selection cleared from
    // elsewhere leaves the focus where it is.
    const QWidget* focused = QApplication::focusWidget();
    const bool fromTheBar = m_bulkPanel != nullptr && focused != nullptr && m_bulkPanel->isAncestorOf(focused);
    const int firstSelectedRow = firstRowOf(m_selectedAnswers);
    m_selectedAnswers.clear();
    rebuild();
    if (fromTheBar) {
        focusHistoryCard(firstSelectedRow);
    }
}

int RepeatScreen::firstRowOf(const std::vector<core::Answer>& answers) const {
    const auto first = std::find_if(m_answers.begin(), m_answers.end(), [&answers](const core::Answer& answer) {
        return std::find(answers.begin(), answers.end(), answer) != answers.end();
    });
    return static_cast<int>(first - m_answers.begin());
}

void RepeatScreen::focusHistoryCard(int row) {
    const int rows = m_historyList->rowCount();
    if (rows == 0) {
        return;
    }
    if (PhraseCard* card = m_historyList->rowCard(std::min(row, rows - 1))) {
        card->tabStop()->setFocus(Qt::OtherFocusReason);
    }
}

void RepeatScreen::onQuickViewToggle(const core::Answer& answer) {
    if (!listedPhrase(m_phrasesByUuid, answer.phraseUuid)) {
        showActionError(repeat_texts::kPhraseNotFoundShort);
        return;
    }
    if (m_expandedAnswers.erase(answer) == 0) {
        m_expandedAnswers.insert(answer);
    }
    rebuild();
}

void RepeatScreen::onActionCardQuickViewToggle() {
    m_actionCardExpanded = !m_actionCardExpanded;
    rebuild();
}

int RepeatScreen::dragSelectItemCount() const {
    return static_cast<int>(m_answers.size());
}

core::Answer RepeatScreen::dragSelectItemAt(int index) const {
    return m_answers.at(static_cast<std::size_t>(index));
}

bool RepeatScreen::dragSelectIsSelected(int index) const {
    return contains(m_selectedAnswers, dragSelectItemAt(index));
}

void RepeatScreen::dragSelectToggleItem(const core::Answer& item) {
    onToggleAnswerSelection(item);
}

std::vector<QPointer<QWidget>> RepeatScreen::dragSelectCardKeys() const {
    return m_historyList->rowWidgets();
}

RepeatScreen::Selection RepeatScreen::dragSelectSelection() const {
    return Selection(m_selectedAnswers.begin(), m_selectedAnswers.end());
}

void RepeatScreen::setDragSelectSelection(Selection selection) {
    std::vector<core::Answer> ordered;
    for (const core::Answer& kept : m_selectedAnswers) {
        if (selection.count(kept) != 0) {
            ordered.push_back(kept);
        }
    }
    for (const core::Answer& listed : m_answers) {
        if (selection.count(listed) != 0 && !contains(ordered, listed)) {
            ordered.push_back(listed);
        }
    }
    m_selectedAnswers = std::move(ordered);
    rebuild();
}

// --- Undo, unpostpone, correctness, "I forgot" -------------------------------------------

void RepeatScreen::cancelAnswer(const core::Answer& answer) {
    start(cancelAnswerTask(answer), "Undoing an answer failed");
}

QCoro::Task<void> RepeatScreen::cancelAnswerTask(core::Answer answer) {
    if (!answer.phraseUuid) {
        showActionInfo(repeat_texts::kNoPhraseForAnswer);
        co_return;
    }
    const DeckWatch deck = watchDeck();
    BackendClientBase* client = MivorAppScope::maybeOf(this);
    const std::string phraseUuid = *answer.phraseUuid;
    const std::optional<db::Phrase> phraseAtStart = listedPhrase(m_phrasesByUuid, phraseUuid);
    // The panel's last-answer area stays empty until the answers reload.
    m_lastAnswer.reset();
    rebuild();

    auto cancelling = attempt(m_phrasesController->cancelAnswer(phraseUuid, answer));
    const Result<void> cancelled = co_await cancelling;
    if (!deck.alive()) {
        co_return;
    }
    if (!cancelled) {
        showActionError(repeat_texts::kUndoFailed + cancelled.error());
        co_return;
    }
    auto finishing = afterAnswerUndone(deck, client, phraseUuid, phraseAtStart);
    co_await finishing;
}

void RepeatScreen::unpostpone(const core::Answer& answer) {
    if (!answer.phraseUuid) {
        showActionInfo(repeat_texts::kNoPhraseForAnswer);
        return;
    }
    m_lastAnswer.reset();
    rebuild();
    start(unpostponeTask(*answer.phraseUuid, false), "Unpostponing failed");
}

void RepeatScreen::unpostponePhrase(const db::Phrase& phrase) {
    start(unpostponeTask(phrase.phraseUuid, true), "Unpostponing failed");
}

QCoro::Task<void> RepeatScreen::unpostponeTask(std::string phraseUuid, bool fromActionCard) {
    const DeckWatch deck = watchDeck();
    auto ending = attempt(m_phrasesController->unpostpone(phraseUuid));
    const Result<void> ended = co_await ending;
    if (!deck.alive()) {
        co_return;
    }
    if (!ended) {
        // The answers reload anyway, and a card of the phrase goes.
        showActionError(repeat_texts::kUnpostponeFailed + ended.error());
    }
    if (!deck.key() || !deck()) {
        co_return;
    }
    m_cache.invalidate(phraseUuid);
    if (fromActionCard || (m_actionCard && actionCardPhrase(*m_actionCard).phraseUuid == phraseUuid)) {
        // Gone for a later visit too.
        RepeatScreenStore::instance().sharedActionCard.reset();
        m_actionCard.reset();
        rebuild();
    }
    auto reloading = reloadAnswers(*deck.key());
    co_await reloading;
    if (deck() && isCurrent(phraseUuid)) {
        auto refreshing = refreshCurrentPhrase();
        co_await refreshing;
    }
}

void RepeatScreen::toggleAnswerCorrectness(const core::Answer& answer) {
    start(toggleAnswerCorrectnessTask(answer), "Flipping an answer failed");
}

QCoro::Task<void> RepeatScreen::toggleAnswerCorrectnessTask(core::Answer answer) {
    if (!answer.phraseUuid || m_busy) {
        co_return;
    }
    std::optional<BusyScope> busy;
    busy.emplace(ScreenLifetime(this), m_busy, answeringChanged());
    const DeckWatch deck = watchDeck();
    const std::string phraseUuid = *answer.phraseUuid;
    // Nothing is shown before the worker confirms it.
    auto flipping = attempt(m_phrasesController->setAnswerCorrectness(phraseUuid, answer, !answer.correct));
    const Result<void> flipped = co_await flipping;
    if (!deck.alive()) {
        co_return;
    }
    if (flipped) {
        m_cache.invalidate(phraseUuid);
    } else {
        // Said, and the buttons back, at once: the reload below waits
        // behind whatever was queued meanwhile.
        showActionError(repeat_texts::kUpdateAnswerFailed + flipped.error());
        busy.reset();
    }
    if (deck.key() && deck()) {
        auto reloading = reloadAnswers(*deck.key());
        co_await reloading;
    }
}

void RepeatScreen::onIForgot(const core::Answer& answer) {
    if (!answer.phraseUuid || m_busy) {
        return;
    }
    const std::optional<db::Phrase> phrase = listedPhrase(m_phrasesByUuid, answer.phraseUuid);
    start(iForgotTask(*answer.phraseUuid, phrase ? phrase->content : *answer.phraseUuid), "\"I forgot\" failed");
}

void RepeatScreen::onActionCardIForgot(const db::Phrase& phrase) {
    if (m_busy) {
        return;
    }
    start(iForgotTask(phrase.phraseUuid, phrase.content), "\"I forgot\" failed");
}

QCoro::Task<void> RepeatScreen::iForgotTask(std::string phraseUuid, std::string text) {
    if (m_busy) {
        co_return;
    }
    std::optional<BusyScope> busy;
    busy.emplace(ScreenLifetime(this), m_busy, answeringChanged());
    const DeckWatch deck = watchDeck();
    auto recording = attempt(m_phrasesController->recordAnswer(phraseUuid, m_clock->now()));
    const Result<void> recorded = co_await recording;
    if (!deck.alive()) {
        co_return;
    }
    if (!recorded) {
        showActionError(repeat_texts::kIForgotFailed + recorded.error());
        co_return;
    }
    m_cache.invalidate(phraseUuid);
    showActionInfo(repeat_texts::kIForgotDone + text);
    // Said: the controls come back now; the reads only show what was stored,
    // and a failure of them is a failed refresh.
    busy.reset();
    auto fetching = attempt(m_phrasesController->getByUuid(phraseUuid));
    Result<std::optional<db::Phrase>> fresh = co_await fetching;
    if (!deck.alive()) {
        co_return;
    }
    if (!fresh) {
        showActionError(repeat_texts::kRefreshRowPhraseFailed + fresh.error());
        co_return;
    }
    if (!deck()) {
        co_return;
    }
    if (fresh.value()) {
        m_phrasesByUuid[phraseUuid] = std::move(*fresh.value());
        rebuild();
    }
    if (deck.key()) {
        auto reloading = reloadAnswers(*deck.key());
        co_await reloading;
    }
}

// --- Bulk actions ---------------------------------------------------------------------------

void RepeatScreen::bulkCancelAnswers() {
    start(bulkCancelAnswersTask(), "Undoing answers failed");
}

QCoro::Task<void> RepeatScreen::bulkCancelAnswersTask() {
    if (m_busy) {
        co_return;
    }
    std::optional<BusyScope> busy;
    busy.emplace(ScreenLifetime(this), m_busy, answeringChanged());
    const DeckWatch deck = watchDeck();
    BackendClientBase* client = MivorAppScope::maybeOf(this);
    // What the history items name, even when another deck is shown by the
    // time the worker answers.
    const std::map<std::string, db::Phrase> phrasesAtStart = m_phrasesByUuid;
    std::vector<app::BulkCancelAnswerItem> items;
    std::vector<core::Answer> undone;
    for (const core::Answer& answer : m_selectedAnswers) {
        if (answer.phraseUuid) {
            items.push_back(app::BulkCancelAnswerItem{answer, *answer.phraseUuid});
            undone.push_back(answer);
        }
    }
    const std::size_t count = items.size();
    std::vector<HistoryItemText> texts;
    for (const app::BulkCancelAnswerItem& item : items) {
        if (const auto phrase = listedPhrase(phrasesAtStart, item.phraseUuid)) {
            texts.push_back(HistoryItemText{phrase->content, phrase->cue});
        }
    }

    auto cancelling = attempt(m_repeatController->bulkCancelAnswers(std::move(items)));
    const Result<void> cancelled = co_await cancelling;
    if (!deck.alive()) {
        co_return;
    }
    if (!cancelled) {
        // The selection stays for another try.
        showActionError(repeat_texts::kBulkUndoFailed + cancelled.error());
        co_return;
    }
    showActionInfo(repeat_texts::answersUndoneMessage(count));
    if (deck.key()) {
        sendHistoryItems(client, *m_clock, *deck.key(), input_history::v1::HISTORY_TYPE_CANCELLED_ANSWER, texts);
    }
    if (!deck.key() || !deck()) {
        co_return;
    }
    // The undone answers leave what is shown, so that no flip or undo can
    // reach them again, and the controls come back: the current phrase
    // stays due, and a grade given meanwhile outranks the load's answers.
    // The undo that had the keyboard goes with the bar; the card that takes
    // the first undone row's place gets it, unless the user has put it
    // elsewhere meanwhile.
    const bool placeFocus = focusGoesWithBar(*this, m_bulkPanel);
    const int firstUndoneRow = firstRowOf(undone);
    dropUndoneAnswers(undone);
    rebuild();
    if (placeFocus) {
        focusHistoryCard(firstUndoneRow);
    }
    busy.reset();
    auto loading = loadDeckData(*deck.key());
    co_await loading;
}

void RepeatScreen::bulkCopyAnswers() {
    start(bulkCopyAnswersTask(), "Copying phrases failed");
}

QCoro::Task<void> RepeatScreen::bulkCopyAnswersTask() {
    const ScreenLifetime screen(this);
    std::vector<db::Phrase> phrases;
    std::set<std::string> taken;
    for (const core::Answer& answer : m_selectedAnswers) {
        std::optional<db::Phrase> phrase = listedPhrase(m_phrasesByUuid, answer.phraseUuid);
        if (phrase && taken.insert(phrase->phraseUuid).second) {
            phrases.push_back(std::move(*phrase));
        }
    }
    const int count = countFormattedPhrases(phrases);
    auto copying = attempt(PrimaryClipboard::copyToAll(QString::fromStdString(formatPhrasesForClipboard(phrases))));
    const Result<void> copied = co_await copying;
    // A failed copy ends without a message.
    if (copied && screen.alive()) {
        showActionInfo(repeat_texts::phrasesCopiedMessage(count));
    }
}

}  // namespace mivor::ui
