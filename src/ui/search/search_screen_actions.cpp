// The search screen's row actions (open, "I forgot", unpostpone, selection,
// quick view) and bulk actions (copy, move). Rows are replaced or removed by
// uuid at the moment an action ends; a row that left meanwhile is left
// alone.

#include "ui/search/search_screen.h"

#include "application/workers/dto/history_dto.h"
#include "ui/common/backend_client_base.h"
#include "ui/common/phrase_clipboard_format.h"
#include "ui/common/primary_clipboard.h"
#include "ui/controllers/phrases_controller.h"
#include "ui/decks_common/move_phrases_deck_dialog.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/screen_action.h"
#include "ui/input_history/history_item_sender.h"
#include "ui/search/search_form.h"

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <memory>

namespace mivor::ui {
namespace {

// Filled by the dialog's move callback and read by bulkMoveTask once the dialog has closed. Both
// hold it through a shared_ptr, so the callback's copy and the task see the same count and name.
struct MoveOutcome {
    std::int64_t moved = 0;
    std::string targetName;
};

// Looks up the target's name among `otherDecks` before the move. If no deck there has
// `targetUuid`, the name stays empty. The count stored is what bulkMove returns, not the number of
// uuids sent.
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

// With Ctrl held, a tap adds the row to the selection instead of opening the editor.
void SearchScreen::onItemTap(const db::Phrase& phrase) {
    if (QApplication::keyboardModifiers().testFlag(Qt::ControlModifier)) {
        onSelectPhrase(phrase);
        return;
    }
    start(openPhraseTask(phrase), "Opening the phrase failed");
}

// Waits for the editor to close, then reads the phrase again, because the editor may have changed,
// moved or deleted it. If the row has left `m_results` meanwhile, for example after a new search,
// nothing changes.
QCoro::Task<void> SearchScreen::openPhraseTask(db::Phrase phrase) {
    ScreenLifetime screen(this);
    if (m_onOpenPhrase) {
        co_await m_onOpenPhrase(this, phrase);
    }
    if (!screen.alive()) {
        co_return;
    }
    Result<std::optional<db::Phrase>> again = co_await attempt(m_phrasesController->getByUuid(phrase.phraseUuid));
    if (!screen.alive()) {
        co_return;
    }
    if (!again.ok()) {
        showActionError("Failed to refresh phrase: " + again.error());
        co_return;
    }
    const auto row = std::find_if(m_results.begin(), m_results.end(),
                                  [&](const db::Phrase& p) { return p.phraseUuid == phrase.phraseUuid; });
    if (row == m_results.end()) {
        co_return;
    }
    // The row stays only if the phrase still exists in the selected deck. Example: deck A is shown
    // and the phrase now has deckUuid B, so the row is erased. An empty optional (a deleted
    // phrase) is erased too.
    if (again.value() && m_selectedDeckUuid == again.value()->deckUuid) {
        *row = *again.value();
    } else {
        // Deleted, or moved to another deck.
        m_results.erase(row);
        // An unknown total becomes 0 here, since value_or(1) minus 1 is 0.
        m_totalCount = m_totalCount.value_or(1) - 1;
        // The erase shifts the later rows' indexes, so the stable-id map is built again. The
        // in-place replace above keeps every index and needs no rebuild.
        rebuildStableIdToIndex();
    }
    rebuildResults();
}

// Replaces the first row with the same uuid and redraws. If no row matches, nothing is redrawn.
void SearchScreen::replaceRow(const db::Phrase& phrase) {
    for (db::Phrase& row : m_results) {
        if (row.phraseUuid == phrase.phraseUuid) {
            row = phrase;
            rebuildResults();
            return;
        }
    }
}

// A press while `m_isRecordingAnswer` is set does nothing; iForgotTask hands that flag to its
// BusyScope.
void SearchScreen::onIForgot(const db::Phrase& phrase) {
    if (m_isRecordingAnswer) {
        return;
    }
    start(iForgotTask(phrase), "Recording the answer failed");
}

QCoro::Task<void> SearchScreen::iForgotTask(db::Phrase phrase) {
    ScreenLifetime screen(this);
    BusyScope busy(screen, m_isRecordingAnswer);
    // The client is taken before the first wait and used after it for the history item.
    BackendClientBase* client = MivorAppScope::maybeOf(this);
    // The answer is stamped by the dependencies' clock, which is the system clock unless one was
    // given.
    Result<void> recorded = co_await attempt(m_phrasesController->recordAnswer(phrase.phraseUuid, m_clock->now()));
    if (!screen.alive()) {
        co_return;
    }
    if (!recorded.ok()) {
        showActionError("Error recording answer: " + recorded.error());
        co_return;
    }
    // The history item and the info message follow only a recorded answer. A later failure of the
    // reread does not undo them.
    sendHistoryItem(client, *m_clock, phrase.deckUuid, input_history::v1::HISTORY_TYPE_ANSWER, phrase.content,
                    phrase.cue);
    showActionInfo("Submitted a wrong answer: " + phrase.content);
    // The reread brings the row's new state in. A phrase that is gone by then leaves the old row
    // shown.
    Result<std::optional<db::Phrase>> again = co_await attempt(m_phrasesController->getByUuid(phrase.phraseUuid));
    if (!screen.alive()) {
        co_return;
    }
    if (!again.ok()) {
        showActionError("Error recording answer: " + again.error());
    } else if (again.value()) {
        replaceRow(*again.value());
    }
}

void SearchScreen::onUnpostpone(const db::Phrase& phrase) {
    start(unpostponeTask(phrase), "Unpostponing failed");
}

// Follows the same path as iForgotTask: act, check the screen lives, read again, then replace the
// row by uuid.
QCoro::Task<void> SearchScreen::unpostponeTask(db::Phrase phrase) {
    ScreenLifetime screen(this);
    Result<void> done = co_await attempt(m_phrasesController->unpostpone(phrase.phraseUuid));
    if (!screen.alive()) {
        co_return;
    }
    if (!done.ok()) {
        showActionError("Failed to unpostpone: " + done.error());
        co_return;
    }
    Result<std::optional<db::Phrase>> again = co_await attempt(m_phrasesController->getByUuid(phrase.phraseUuid));
    if (!screen.alive()) {
        co_return;
    }
    if (!again.ok()) {
        showActionError("Failed to unpostpone: " + again.error());
    } else if (again.value()) {
        replaceRow(*again.value());
    }
}

// Inserting a uuid that is already selected changes nothing but the redraw. Focus is cleared only
// on the first selection, and only when the focused widget lies inside this screen.
void SearchScreen::onSelectPhrase(const db::Phrase& phrase) {
    if (m_selectedUuids.empty()) {
        // The first selection takes the keyboard from the query field.
        if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && isAncestorOf(focused)) {
            focused->clearFocus();
        }
    }
    m_selectedUuids.insert(phrase.phraseUuid);
    rebuildResults();
}

// erase returns 0 when the uuid was absent, and only then is it inserted, so each call flips its
// membership.
void SearchScreen::onTogglePhraseSelection(const db::Phrase& phrase) {
    if (!m_selectedUuids.erase(phrase.phraseUuid)) {
        m_selectedUuids.insert(phrase.phraseUuid);
    }
    rebuildResults();
}

void SearchScreen::onQuickViewToggle(const db::Phrase& phrase) {
    if (!m_quickViewUuids.erase(phrase.phraseUuid)) {
        m_quickViewUuids.insert(phrase.phraseUuid);
    }
    rebuildResults();
}

void SearchScreen::deselectAll() {
    m_selectedUuids.clear();
    rebuildResults();
}

// Returns every deck but the selected one, and is empty while the deck list is unknown. The sort
// is by QString comparison of names, so it is case-sensitive.
std::vector<db::Deck> SearchScreen::otherDecks() const {
    std::vector<db::Deck> others;
    if (m_decks) {
        for (const db::Deck& deck : *m_decks) {
            if (deck.deckUuid != m_selectedDeckUuid) {
                others.push_back(deck);
            }
        }
    }
    std::sort(others.begin(), others.end(), [](const db::Deck& a, const db::Deck& b) {
        return QString::fromStdString(a.name) < QString::fromStdString(b.name);
    });
    return others;
}

void SearchScreen::bulkCopyPhrases() {
    start(bulkCopyTask(), "Copying failed");
}

// Copies the selected rows in result order, not selection order. Selected uuids with no row in
// `m_results` are left out.
QCoro::Task<void> SearchScreen::bulkCopyTask() {
    std::vector<db::Phrase> rows;
    for (const db::Phrase& phrase : m_results) {
        if (m_selectedUuids.contains(phrase.phraseUuid)) {
            rows.push_back(phrase);
        }
    }
    const std::string text = formatPhrasesForClipboard(rows);
    const int count = countFormattedPhrases(rows);
    // Everything above runs before any wait; only the message after the copy needs the screen
    // alive.
    ScreenLifetime screen(this);
    co_await PrimaryClipboard::copyToAll(QString::fromStdString(text));
    if (screen.alive()) {
        showActionInfo(std::to_string(count) + " phrases copied.");
    }
}

void SearchScreen::bulkMovePhrases() {
    start(bulkMoveTask(otherDecks()), "Moving failed");
}

// The selection is snapshotted at once, so changing it while the dialog is open does not change
// what moves. Without a known current deck the task ends silently.
QCoro::Task<void> SearchScreen::bulkMoveTask(std::vector<db::Deck> others) {
    const std::vector<std::string> snapshot(m_selectedUuids.begin(), m_selectedUuids.end());
    std::optional<db::Deck> current;
    if (m_decks) {
        for (const db::Deck& deck : *m_decks) {
            if (deck.deckUuid == m_selectedDeckUuid) {
                current = deck;
                break;
            }
        }
    }
    if (!current) {
        co_return;
    }
    ScreenLifetime screen(this);
    auto outcome = std::make_shared<MoveOutcome>();
    PhrasesController* phrases = m_phrasesController;
    // Named first: g++ 12 destroys a capturing lambda written inside the
    // awaited expression twice.
    MovePhrasesDeckDialog::OnMove onMove = [phrases, snapshot, others, outcome](std::string target) {
        return movePhrases(phrases, snapshot, others, outcome, std::move(target));
    };
    // An empty result ends quietly, false shows the error, and true removes the moved rows.
    const std::optional<bool> closed =
        co_await showMovePhrasesDeckDialog(this, static_cast<int>(snapshot.size()), others, std::move(onMove));
    if (!screen.alive() || !closed) {
        co_return;
    }
    if (!*closed) {
        showActionError("Failed to move phrases. Please try again.");
        co_return;
    }
    // Removes the snapshot's rows, not the current selection's, then clears the whole selection.
    // Example: rows a, b, c with snapshot {a, c} leave b at index 0, hence the map rebuild.
    const std::set<std::string> moved(snapshot.begin(), snapshot.end());
    std::erase_if(m_results, [&](const db::Phrase& phrase) { return moved.contains(phrase.phraseUuid); });
    m_selectedUuids.clear();
    rebuildStableIdToIndex();
    rebuildResults();
    // The message uses the count bulkMove returned, which may differ from the snapshot's size.
    // "phrase" is used only when that count is exactly 1.
    showActionInfo("Moved " + std::to_string(outcome->moved) + " " + (outcome->moved == 1 ? "phrase" : "phrases") +
                   " from " + current->name + " to " + outcome->targetName + ".");
}

}  // namespace mivor::ui
