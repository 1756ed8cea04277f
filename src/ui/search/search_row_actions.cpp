/*
 * Each public action entry starts a coroutine through startScreenAction and returns. The coroutine
 * awaits PhrasesController, then rereads the phrase and hands it to the host, which edits the
 * screen's rows. Selection and quick view are plain uuid sets, and every change calls
 * m_host.changed(). The host's redraw calls showBulkPanel, which creates, recounts or removes the
 * panel according to the selection's size. Bulk actions work on the selected uuids found among the
 * host's rows.
 */
#include "ui/search/search_row_actions.h"

#include "application/workers/dto/history_dto.h"
#include "ui/common/backend_client_base.h"
#include "ui/common/bulk_actions_panel.h"
#include "ui/common/phrase_clipboard_format.h"
#include "ui/common/primary_clipboard.h"
#include "ui/common/selection_focus.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/decks_common/move_phrases_deck_dialog.h"
#include "ui/foundation/bar_focus.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/opener_button.h"
#include "ui/foundation/screen_action.h"
#include "ui/input_history/history_item_sender.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

// Held through a shared pointer by both the move coroutine and bulkMoveTask, so the worker's count
// and the target's name reach the final message even when the move ends after the dialog closed.
struct MoveOutcome {
    std::int64_t moved = 0;
    std::string targetName;
};

// The target's name is looked up before the wait; a uuid not among otherDecks leaves it empty.
// moved holds the count that bulkMove returns.
QCoro::Task<void> movePhrases(PhrasesController* phrases, std::vector<std::string> uuids,
                              std::vector<db::Deck> otherDecks, std::shared_ptr<MoveOutcome> outcome,
                              std::string targetUuid) {
    for (const db::Deck& deck : otherDecks) {
        if (deck.deckUuid == targetUuid) {
            outcome->targetName = deck.name;
            break;
        }
    }
    outcome->moved = co_await phrases->bulkMove(std::move(uuids), std::move(targetUuid));
}

}  // namespace

SearchRowActions::SearchRowActions(PhrasesController& phrases, OpenPhrase openPhrase, const core::Clock& clock,
                                   QWidget& owner, SearchRowActionsHost host, UiTimerFactory* timers)
    : m_phrases(phrases),
      m_openPhrase(std::move(openPhrase)),
      m_clock(clock),
      m_owner(owner),
      m_host(std::move(host)),
      m_timers(timers) {}

// Ctrl is read from the application's modifier state when the tap is handled, not from the tap's
// event.
void SearchRowActions::onItemTap(const db::Phrase& phrase) {
    if (QApplication::keyboardModifiers().testFlag(Qt::ControlModifier)) {
        onSelectPhrase(phrase);
        return;
    }
    startScreenAction(openPhraseTask(phrase), "Opening the phrase failed");
}

// After the editor closes, the phrase is read again because it may have changed there. The row is
// touched only if it is still among the host's rows. It is replaced when the phrase exists in the
// shown deck, and removed with the total counted down when the phrase was deleted or now sits in
// another deck.
QCoro::Task<void> SearchRowActions::openPhraseTask(db::Phrase phrase) {
    ScreenLifetime screen(&m_owner);
    if (m_openPhrase) {
        co_await m_openPhrase(&m_owner, phrase);
    }
    if (!screen.alive()) {
        co_return;
    }
    Result<std::optional<db::Phrase>> again = co_await attempt(m_phrases.getByUuid(phrase.phraseUuid));
    if (!screen.alive()) {
        co_return;
    }
    if (!again.ok()) {
        showActionError("Failed to refresh phrase: " + again.error());
        co_return;
    }
    const std::vector<db::Phrase>& rows = m_host.rows();
    const bool shown = std::any_of(rows.begin(), rows.end(),
                                   [&](const db::Phrase& p) { return p.phraseUuid == phrase.phraseUuid; });
    if (!shown) {
        co_return;
    }
    if (again.value() && m_host.deckUuid() == again.value()->deckUuid) {
        m_host.replaceRow(*again.value());
    } else {
        // Deleted, or moved to another deck.
        m_host.removeRows({phrase.phraseUuid}, true);
    }
}

void SearchRowActions::onIForgot(const db::Phrase& phrase) {
    if (m_isRecordingAnswer) {
        return;
    }
    startScreenAction(iForgotTask(phrase), "Recording the answer failed");
}

// BusyScope holds m_isRecordingAnswer up while it lives, which is how onIForgot turns away a
// second press. It sits in an optional so it can be released once the answer is recorded and
// announced, before the refresh read. A failed record keeps it until the coroutine ends. The
// client is fetched before the wait and used after it.
QCoro::Task<void> SearchRowActions::iForgotTask(db::Phrase phrase) {
    ScreenLifetime screen(&m_owner);
    std::optional<BusyScope> busy;
    busy.emplace(screen, m_isRecordingAnswer);
    BackendClientBase* client = MivorAppScope::maybeOf(&m_owner);
    Result<void> recorded = co_await attempt(m_phrases.recordAnswer(phrase.phraseUuid, m_clock.now()));
    if (!screen.alive()) {
        co_return;
    }
    if (!recorded.ok()) {
        showActionError("Error recording answer: " + recorded.error());
        co_return;
    }
    sendHistoryItem(client, m_clock, phrase.deckUuid, input_history::v1::HISTORY_TYPE_ANSWER, phrase.content,
                    phrase.cue);
    showActionInfo("Submitted a wrong answer: " + phrase.content);
    // Said: the next "I forgot" may be chosen now. The row's read only shows
    // what was stored, and a failure of it is a failed refresh.
    busy.reset();
    Result<std::optional<db::Phrase>> again = co_await attempt(m_phrases.getByUuid(phrase.phraseUuid));
    if (!screen.alive()) {
        co_return;
    }
    if (!again.ok()) {
        showActionError("Failed to refresh phrase: " + again.error());
    } else if (again.value()) {
        // A phrase no longer found by then is left in its row as shown.
        m_host.replaceRow(*again.value());
    }
}

void SearchRowActions::onUnpostpone(const db::Phrase& phrase) {
    startScreenAction(unpostponeTask(phrase), "Unpostponing failed");
}

// Unlike openPhraseTask, a phrase that is no longer found keeps its row, and a failed reread is
// reported under the unpostpone message.
QCoro::Task<void> SearchRowActions::unpostponeTask(db::Phrase phrase) {
    ScreenLifetime screen(&m_owner);
    Result<void> done = co_await attempt(m_phrases.unpostpone(phrase.phraseUuid));
    if (!screen.alive()) {
        co_return;
    }
    if (!done.ok()) {
        showActionError("Failed to unpostpone: " + done.error());
        co_return;
    }
    Result<std::optional<db::Phrase>> again = co_await attempt(m_phrases.getByUuid(phrase.phraseUuid));
    if (!screen.alive()) {
        co_return;
    }
    if (!again.ok()) {
        showActionError("Failed to unpostpone: " + again.error());
    } else if (again.value()) {
        m_host.replaceRow(*again.value());
    }
}

// --- Selection and quick view ----------------------------------------------------------

void SearchRowActions::onSelectPhrase(const db::Phrase& phrase) {
    // Adding a uuid that is already selected changes nothing in the set but still redraws.
    if (m_selectedUuids.empty()) {
        // The first selection takes the keyboard from the query field.
        settleFocusForSelection(m_owner);
    }
    m_selectedUuids.insert(phrase.phraseUuid);
    m_host.changed();
}

void SearchRowActions::onTogglePhraseSelection(const db::Phrase& phrase) {
    // erase returns zero when the uuid was absent, and that is the case that inserts it.
    if (!m_selectedUuids.erase(phrase.phraseUuid)) {
        m_selectedUuids.insert(phrase.phraseUuid);
    }
    m_host.changed();
}

void SearchRowActions::onQuickViewToggle(const db::Phrase& phrase) {
    if (!m_quickViewUuids.erase(phrase.phraseUuid)) {
        m_quickViewUuids.insert(phrase.phraseUuid);
    }
    m_host.changed();
}

void SearchRowActions::deselectAll() {
    // "Deselect all" pressed by key goes with the bar: the card of the first
    // row that was selected gets the keyboard.
    const QWidget* focused = QApplication::focusWidget();
    // The index is found before the selection is cleared. Clearing redraws through
    // m_host.changed(), which removes the panel, so the focused button is gone afterwards. A row
    // is focused only when the keyboard was inside the panel. Example: with rows 3 and 8 selected,
    // focus goes to row 3.
    std::optional<std::size_t> firstSelected;
    if (m_bulkPanel != nullptr && focused != nullptr && m_bulkPanel->isAncestorOf(focused)) {
        const std::vector<db::Phrase>& rows = m_host.rows();
        const auto first = std::find_if(rows.begin(), rows.end(), [this](const db::Phrase& phrase) {
            return m_selectedUuids.contains(phrase.phraseUuid);
        });
        if (first != rows.end()) {
            firstSelected = static_cast<std::size_t>(first - rows.begin());
        }
    }
    m_selectedUuids.clear();
    m_host.changed();
    if (firstSelected && m_host.focusRow) {
        m_host.focusRow(*firstSelected);
    }
}

// The set is taken as given: uuids not among the rows stay selected and count in the panel.
void SearchRowActions::setSelectedUuids(std::set<std::string> uuids) {
    m_selectedUuids = std::move(uuids);
    m_host.changed();
}

// No redraw here. The screen clears its own rows and then redraws.
void SearchRowActions::clearMarks() {
    m_selectedUuids.clear();
    m_quickViewUuids.clear();
}

// --- The bulk panel ------------------------------------------------------------------------

void SearchRowActions::showBulkPanel(QWidget& row, QWidget* after) {
    // The panel is hidden and deleted later rather than at once, because the press that empties
    // the selection can come from the panel's own "Deselect all". When the panel already exists,
    // only its count changes and its buttons stay as built.
    if (m_selectedUuids.empty()) {
        if (m_bulkPanel != nullptr) {
            m_bulkPanel->hide();
            m_bulkPanel->deleteLater();
            m_bulkPanel = nullptr;
        }
        return;
    }
    if (m_bulkPanel != nullptr) {
        m_bulkPanel->setCount(static_cast<int>(m_selectedUuids.size()));
        return;
    }
    std::vector<QWidget*> actions;
    auto* copy = new QToolButton;
    copy->setObjectName(QStringLiteral("bulk_copy_button"));
    copy->setText(QStringLiteral("Copy"));
    copy->setToolTip(QStringLiteral("Copy phrases"));
    QObject::connect(copy, &QToolButton::clicked, &m_owner, [this] { bulkCopyPhrases(); });
    actions.push_back(copy);
    // "Move" is offered only when at least one other deck exists.
    if (!otherDecks().empty()) {
        auto* move = new QToolButton;
        move->setObjectName(QStringLiteral("bulk_move_button"));
        move->setText(QStringLiteral("Move"));
        move->setToolTip(QStringLiteral("Move phrases to another deck"));
        markOpensOnly(*move);
        QObject::connect(move, &QToolButton::clicked, &m_owner, [this] { bulkMovePhrases(); });
        actions.push_back(move);
    }
    m_bulkPanel = new BulkActionsPanel(std::move(actions), [this] { deselectAll(); },
                                       static_cast<int>(m_selectedUuids.size()), &row);
    m_bulkPanel->setObjectName(QStringLiteral("bulk_actions_panel"));
    auto* layout = static_cast<QHBoxLayout*>(row.layout());
    // The panel goes right after `after`. If `after` is not in the layout, indexOf gives −1 and
    // the panel becomes the first item. Stretch 1 lets it take the width the row's blank yields.
    layout->insertWidget(layout->indexOf(after) + 1, m_bulkPanel, 1);
    m_bulkPanel->show();
}

// --- Bulk actions ---------------------------------------------------------------------------

std::vector<db::Deck> SearchRowActions::otherDecks() const {
    // Empty while the deck list is unknown. Names are compared as QStrings, so the order is
    // case-sensitive by character code.
    std::vector<db::Deck> others;
    const std::optional<std::vector<db::Deck>>& decks = m_host.decks();
    if (decks) {
        for (const db::Deck& deck : *decks) {
            if (deck.deckUuid != m_host.deckUuid()) {
                others.push_back(deck);
            }
        }
    }
    std::sort(others.begin(), others.end(), [](const db::Deck& a, const db::Deck& b) {
        return QString::fromStdString(a.name) < QString::fromStdString(b.name);
    });
    return others;
}

void SearchRowActions::bulkCopyPhrases() {
    startScreenAction(bulkCopyTask(), "Copying failed");
}

// Rows keep the list's order, not the set's, and selected uuids no longer among the rows are left
// out. The text and count are computed before the wait, so a later change of the selection does
// not alter them; the message uses the formatter's count.
QCoro::Task<void> SearchRowActions::bulkCopyTask() {
    std::vector<db::Phrase> rows;
    for (const db::Phrase& phrase : m_host.rows()) {
        if (m_selectedUuids.contains(phrase.phraseUuid)) {
            rows.push_back(phrase);
        }
    }
    const std::string text = formatPhrasesForClipboard(rows);
    const int count = countFormattedPhrases(rows);
    ScreenLifetime screen(&m_owner);
    co_await PrimaryClipboard::copyToAll(QString::fromStdString(text));
    if (screen.alive()) {
        showActionInfo(std::to_string(count) + " phrases copied.");
    }
}

void SearchRowActions::bulkMovePhrases() {
    // The other decks are taken at the press, before the dialog opens.
    startScreenAction(bulkMoveTask(otherDecks()), "Moving failed");
}

QCoro::Task<void> SearchRowActions::bulkMoveTask(std::vector<db::Deck> others) {
    // The selection is copied before any wait. This copy is what the dialog counts, what
    // movePhrases sends and what is removed afterwards, whatever the user selects meanwhile.
    const std::vector<std::string> snapshot(m_selectedUuids.begin(), m_selectedUuids.end());
    std::optional<db::Deck> current;
    if (const std::optional<std::vector<db::Deck>>& decks = m_host.decks()) {
        for (const db::Deck& deck : *decks) {
            if (deck.deckUuid == m_host.deckUuid()) {
                current = deck;
                break;
            }
        }
    }
    // If the shown deck is not in the deck list, there is no source for the message, and nothing
    // opens.
    if (!current) {
        co_return;
    }
    ScreenLifetime screen(&m_owner);
    auto outcome = std::make_shared<MoveOutcome>();
    PhrasesController* phrases = &m_phrases;
    // Named first: g++ 12 destroys a capturing lambda written inside the
    // awaited expression twice.
    MovePhrasesDeckDialog::OnMove onMove = [phrases, snapshot, others, outcome](std::string target) {
        return movePhrases(phrases, snapshot, others, outcome, std::move(target));
    };
    // Its outcome may come after the dialog closed: the worker may carry out
    // a move late, and then it moved all the same.
    const std::optional<bool> closed = co_await showMovePhrasesDeckDialog(
        &m_owner, static_cast<int>(snapshot.size()), others, std::move(onMove), m_timers);
    // An empty answer returns without a message. false shows a failure, and only true goes on to
    // update the rows.
    if (!screen.alive() || !closed) {
        co_return;
    }
    if (!*closed) {
        showActionError("Failed to move phrases. Please try again.");
        co_return;
    }
    // Only the snapshot's uuids leave the selection; rows selected since then stay selected.
    const std::set<std::string> moved(snapshot.begin(), snapshot.end());
    for (const std::string& uuid : moved) {
        m_selectedUuids.erase(uuid);
    }
    // The "Move" that had the keyboard goes with the bar; the card that
    // takes the first moved row's place gets it. A move that ends late
    // leaves a focus the user has put elsewhere since.
    const bool placeFocus = focusGoesWithBar(m_owner, m_bulkPanel);
    // The index is taken before the rows are removed, so afterwards it points at the row that
    // followed. Example: rows A B C D with B and D moved give index 1, where C then sits. With
    // none of them shown, the index equals the row count, which focusRow takes as the last row.
    const std::vector<db::Phrase>& rows = m_host.rows();
    const auto first = std::find_if(rows.begin(), rows.end(),
                                    [&moved](const db::Phrase& phrase) { return moved.contains(phrase.phraseUuid); });
    const auto firstMoved = static_cast<std::size_t>(first - rows.begin());
    // A late end may find another deck shown, whose rows came from the
    // worker after the move.
    if (m_host.deckUuid() == current->deckUuid) {
        // With countDown false, the total stays as it was.
        m_host.removeRows(moved, false);
    } else {
        m_host.changed();
    }
    if (placeFocus && m_host.focusRow) {
        m_host.focusRow(firstMoved);
    }
    // The count is the one the worker reported, with the singular for exactly one; the target's
    // name is empty if the target was not among the decks given to the dialog.
    showActionInfo("Moved " + std::to_string(outcome->moved) + " " + (outcome->moved == 1 ? "phrase" : "phrases") +
                   " from " + current->name + " to " + outcome->targetName + ".");
}

}  // namespace mivor::ui
