#pragma once

// The search screen's row actions (open, "I forgot", unpostpone, selection,
// quick view) and bulk actions (copy, move), with the selection, the quick
// views and the bulk panel they show.
//
// Invariants:
// - A row changes, by its uuid, only when its action ends; a row that left
//   meanwhile is left alone.
// - One "I forgot" at a time: while one is recorded another does nothing;
//   once its answer is said, the next may be chosen while the row is read.
// - The bulk panel exists exactly while a row is selected and shows the
//   count of selected rows.
// - Each action stops after a wait when its owner is gone.
// Interface thread only.

#include "core/clock.h"
#include "database/rows/deck.h"
#include "database/rows/phrase.h"

#include <QCoro/QCoroTask>

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QWidget;

namespace mivor::ui {

class BulkActionsPanel;
class PhrasesController;
class UiTimerFactory;

// What the actions ask of the deck search that shows the rows.
struct SearchRowActionsHost {
    std::function<const std::vector<db::Phrase>&()> rows;
    std::function<const std::optional<std::string>&()> deckUuid;
    std::function<const std::optional<std::vector<db::Deck>>&()> decks;
    // Puts `phrase` in its row, when still shown.
    std::function<void(const db::Phrase&)> replaceRow;
    // Takes these phrases' rows out; `countDown`: the total drops by one.
    std::function<void(const std::set<std::string>&, bool countDown)> removeRows;
    // The selection or quick views changed.
    std::function<void()> changed;
    // Gives the keyboard to the row at this index, or the last, or the list.
    std::function<void(std::size_t)> focusRow;
};

class SearchRowActions {
public:
    using OpenPhrase = std::function<QCoro::Task<void>(QWidget*, db::Phrase)>;

    // `phrases` and `clock` must outlive the actions; `owner` parents the
    // dialogs, finds the application's scope and bounds every action's life.
    // `openPhrase` opens the editor (none: nothing opens). `timers` times the
    // move dialog's wait; null: real timers (it must outlive the actions).
    SearchRowActions(PhrasesController& phrases, OpenPhrase openPhrase, const core::Clock& clock, QWidget& owner,
                     SearchRowActionsHost host, UiTimerFactory* timers = nullptr);

    SearchRowActions(const SearchRowActions&) = delete;
    SearchRowActions& operator=(const SearchRowActions&) = delete;

    const std::set<std::string>& selectedUuids() const { return m_selectedUuids; }
    const std::set<std::string>& quickViewUuids() const { return m_quickViewUuids; }
    // Null unless a row is selected.
    BulkActionsPanel* bulkPanel() const { return m_bulkPanel; }

    // --- What the rows and the bulk panel call (each returns at once) ------
    // A tap opens the editor; with Ctrl it selects.
    void onItemTap(const db::Phrase& phrase);
    void onIForgot(const db::Phrase& phrase);
    void onUnpostpone(const db::Phrase& phrase);
    void onSelectPhrase(const db::Phrase& phrase);
    void onTogglePhraseSelection(const db::Phrase& phrase);
    void onQuickViewToggle(const db::Phrase& phrase);
    void deselectAll();
    // Replaces the selection (the drag-select strip).
    void setSelectedUuids(std::set<std::string> uuids);
    void bulkCopyPhrases();
    void bulkMovePhrases();

    // The rows went: no selection, no quick view.
    void clearMarks();
    // Shows, updates or removes the bulk panel in `row` (a horizontal box),
    // just after `after`.
    void showBulkPanel(QWidget& row, QWidget* after);
    // The decks other than the shown one, by name.
    std::vector<db::Deck> otherDecks() const;

private:
    QCoro::Task<void> openPhraseTask(db::Phrase phrase);
    QCoro::Task<void> iForgotTask(db::Phrase phrase);
    QCoro::Task<void> unpostponeTask(db::Phrase phrase);
    QCoro::Task<void> bulkCopyTask();
    QCoro::Task<void> bulkMoveTask(std::vector<db::Deck> otherDecks);

    PhrasesController& m_phrases;
    OpenPhrase m_openPhrase;
    const core::Clock& m_clock;
    QWidget& m_owner;
    SearchRowActionsHost m_host;
    UiTimerFactory* m_timers;
    std::set<std::string> m_selectedUuids;
    std::set<std::string> m_quickViewUuids;
    bool m_isRecordingAnswer = false;
    BulkActionsPanel* m_bulkPanel = nullptr;
};

}  // namespace mivor::ui
